#include "filelib/durable.h"

#include <cerrno>
#include <filesystem>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#ifdef _WIN32

int errno_for(unsigned long error) {
    switch (error) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_NAME:
            return ENOENT;
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS:
            return EEXIST;
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
            return EACCES;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
            return ENOSPC;
        case ERROR_WRITE_PROTECT:
            return EROFS;
        case ERROR_NOT_SAME_DEVICE:
            return EXDEV;
        default:
            return EIO;
    }
}

namespace {

bool failed_with_last_error() {
    errno = errno_for(GetLastError());
    return false;
}

HANDLE handle_of(std::FILE* fp) { return reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(fp))); }

}  // namespace

bool sync_to_device(std::FILE* fp) { return _commit(_fileno(fp)) == 0; }

std::FILE* create_exclusively(const std::string& path) {
    // Held without sharing its writing: another run's remove_leftover, which
    // opens the file to remove it alone, then fails with a sharing violation.
    // Renaming is shared, so that MoveFileExW may put it in place while it is
    // still held.
    const HANDLE handle = CreateFileW(std::filesystem::path(path).c_str(), GENERIC_WRITE | DELETE,
                                      FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        failed_with_last_error();
        return nullptr;
    }
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_WRONLY | _O_BINARY);
    std::FILE* const fp = fd < 0 ? nullptr : _fdopen(fd, "wb");
    if (fp == nullptr) {
        const int reason = errno;
        // Still held, so the name is this run's file.
        FILE_DISPOSITION_INFO dispose = {TRUE};
        SetFileInformationByHandle(handle, FileDispositionInfo, &dispose, sizeof dispose);
        fd < 0 ? CloseHandle(handle) : _close(fd);
        errno = reason;
    }
    return fp;
}

leftover remove_leftover(const std::string& path, bool /*wait: Windows cannot*/) {
    // Opened to be removed, shared with nobody: a run that holds the file
    // makes this fail.
    const HANDLE handle = CreateFileW(
        std::filesystem::path(path).c_str(), DELETE | FILE_READ_ATTRIBUTES, 0, nullptr,
        OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND) {
            return leftover::gone;
        }
        if (error == ERROR_SHARING_VIOLATION) {
            return leftover::in_use;
        }
        errno = errno_for(error);
        return leftover::failed;
    }
    BY_HANDLE_FILE_INFORMATION info = {};
    leftover result = leftover::removed;
    if (!GetFileInformationByHandle(handle, &info)) {
        errno = errno_for(GetLastError());
        result = leftover::failed;
    } else if ((info.dwFileAttributes &
                (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0 ||
               info.nNumberOfLinks != 1) {
        errno = EEXIST;
        result = leftover::not_ours;
    } else {
        FILE_DISPOSITION_INFO dispose = {TRUE};
        if (!SetFileInformationByHandle(handle, FileDispositionInfo, &dispose, sizeof dispose)) {
            errno = errno_for(GetLastError());
            result = leftover::failed;
        }
    }
    const int reason = errno;
    CloseHandle(handle);
    errno = reason;
    return result;
}

void give_permissions_of(std::FILE* fp, const std::string& model) {
    // Windows keeps one permission bit, the read-only attribute.
    const DWORD attributes = GetFileAttributesW(std::filesystem::path(model).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_READONLY) == 0) {
        return;
    }
    FILE_BASIC_INFO basic = {};  // times of 0 stay as they are
    basic.FileAttributes = FILE_ATTRIBUTE_READONLY;
    SetFileInformationByHandle(handle_of(fp), FileBasicInfo, &basic, sizeof basic);
}

bool replace_durably(std::FILE* /*fp*/, const std::string& from, const std::string& to,
                     bool& renamed) {
    // Write-through: the call returns once the move is on the disk.
    renamed = MoveFileExW(std::filesystem::path(from).c_str(), std::filesystem::path(to).c_str(),
                          MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
    return renamed || failed_with_last_error();
}

#else

namespace {

// fsync refuses objects that cannot be synced with EINVAL (pipes, most
// devices); a folder entry on a file system that keeps none on disk likewise.
bool nothing_to_sync(int error) { return error == EINVAL || error == EROFS; }

// File systems without locks: there a run goes on without holding its file.
bool no_locks_here(int error) { return error == ENOLCK || error == EOPNOTSUPP; }

bool same_file(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// True when the name still leads to the file open on fd.
bool still_named(int fd, const std::string& path) {
    struct stat held = {};
    struct stat named = {};
    return ::fstat(fd, &held) == 0 && ::lstat(path.c_str(), &named) == 0 && same_file(held, named);
}

void close_keeping_errno(int fd) {
    const int reason = errno;
    ::close(fd);
    errno = reason;
}

// A run clearing away leftovers may take a new file between its creation
// and its lock, and remove it. So often in a row means something else.
constexpr int most_attempts = 100;

// A folder one may write in but not read cannot be opened to sync it; the
// rename is then made durable with the whole file system it lives on.
bool sync_file_system(int fd) {
#ifdef __linux__
    return ::syncfs(fd) == 0;
#else
    (void)fd;
    ::sync();
    return true;
#endif
}

// A rename is a change to the folder, which is a file of its own on POSIX
// systems: syncing the renamed file does not sync it.
bool sync_folder(const std::filesystem::path& folder, int renamed_fd) {
    const int fd =
        ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return errno == EACCES && sync_file_system(renamed_fd);
    }
    const bool synced = ::fsync(fd) == 0 || nothing_to_sync(errno);
    close_keeping_errno(fd);
    return synced;
}

}  // namespace

bool sync_to_device(std::FILE* fp) { return ::fsync(fileno(fp)) == 0 || nothing_to_sync(errno); }

std::FILE* create_exclusively(const std::string& path) {
    for (int attempt = 0; attempt < most_attempts; ++attempt) {
        const int fd =
            ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0) {
            return nullptr;
        }
        // The lock marks the file as a running program's; the name is checked
        // under it, in case another run removed the file before it was taken.
        if (::flock(fd, LOCK_EX) != 0 && !no_locks_here(errno)) {
            // Made by this run and never written: it must not outlive it.
            const int reason = errno;
            if (still_named(fd, path)) {
                ::unlink(path.c_str());
            }
            ::close(fd);
            errno = reason;
            return nullptr;
        }
        if (still_named(fd, path)) {
            std::FILE* const fp = ::fdopen(fd, "wb");
            if (fp == nullptr) {
                const int reason = errno;
                ::unlink(path.c_str());  // still held, so still this run's file
                ::close(fd);
                errno = reason;
            }
            return fp;
        }
        ::close(fd);
    }
    errno = EEXIST;
    return nullptr;
}

leftover remove_leftover(const std::string& path, bool wait) {
    struct stat named = {};
    if (::lstat(path.c_str(), &named) != 0) {
        return errno == ENOENT ? leftover::gone : leftover::failed;
    }
    // Only a regular file is opened: opening a device or a pipe can act.
    if (!S_ISREG(named.st_mode) || named.st_nlink != 1) {
        errno = EEXIST;
        return leftover::not_ours;
    }
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return errno == ENOENT || errno == ELOOP ? leftover::gone : leftover::failed;
    }
    // Its maker holds the lock until the file has its new name: one that can
    // be had belongs to a run that is over.
    if (::flock(fd, LOCK_EX | (wait ? 0 : LOCK_NB)) != 0) {
        if (errno == EWOULDBLOCK) {
            ::close(fd);
            return leftover::in_use;
        }
        if (!no_locks_here(errno)) {
            close_keeping_errno(fd);
            return leftover::failed;
        }
    }
    struct stat held = {};
    if (::fstat(fd, &held) != 0) {
        close_keeping_errno(fd);
        return leftover::failed;
    }
    // Renamed, or removed and made anew, while this run waited.
    if (::lstat(path.c_str(), &named) != 0 || !same_file(held, named)) {
        ::close(fd);
        return leftover::gone;
    }
    if (!S_ISREG(held.st_mode) || held.st_nlink != 1) {
        ::close(fd);
        errno = EEXIST;
        return leftover::not_ours;
    }
    const bool removed = ::unlink(path.c_str()) == 0 || errno == ENOENT;
    close_keeping_errno(fd);
    return removed ? leftover::removed : leftover::failed;
}

void give_permissions_of(std::FILE* fp, const std::string& model) {
    struct stat old = {};
    if (::stat(model.c_str(), &old) == 0) {
        static_cast<void>(::fchmod(fileno(fp), old.st_mode & 07777));
    }
}

bool replace_durably(std::FILE* fp, const std::string& from, const std::string& to, bool& renamed) {
    renamed = std::rename(from.c_str(), to.c_str()) == 0;
    return renamed && sync_folder(std::filesystem::path(to).parent_path(), fileno(fp));
}

#endif
