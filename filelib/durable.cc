#include "filelib/durable.h"

#include <cerrno>
#include <filesystem>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

#ifdef _WIN32

// The C library's word for the reasons a rename can fail for; file_error
// prints errno.
int errno_for(DWORD error) {
    switch (error) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
            return ENOENT;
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

#else

// fsync refuses objects that cannot be synced with EINVAL (pipes, most
// devices); a folder entry on a file system that keeps none on disk likewise.
bool nothing_to_sync(int error) { return error == EINVAL || error == EROFS; }

// A rename is a change to the folder, which is a file of its own on POSIX
// systems: syncing the renamed file does not sync it.
bool sync_folder(const std::filesystem::path& folder) {
    const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        // A folder one may write in but not read cannot be opened to sync it.
        return errno == EACCES;
    }
    const bool synced = ::fsync(fd) == 0 || nothing_to_sync(errno);
    const int reason = errno;
    ::close(fd);
    errno = reason;
    return synced;
}

#endif

}  // namespace

#ifdef _WIN32

bool sync_to_device(std::FILE* fp) { return _commit(_fileno(fp)) == 0; }

std::FILE* create_exclusively(const std::string& path) {
    // The C library here ignores fopen's "x": the exclusive create is asked
    // of the system directly.
    const int fd = _wopen(std::filesystem::path(path).c_str(),
                          _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
    if (fd < 0) {
        return nullptr;
    }
    std::FILE* const fp = _fdopen(fd, "wb");
    if (fp == nullptr) {
        const int reason = errno;
        _close(fd);
        errno = reason;
    }
    return fp;
}

bool replace_durably(const std::string& from, const std::string& to) {
    // Write-through: the call returns once the move is on the disk.
    if (MoveFileExW(std::filesystem::path(from).c_str(), std::filesystem::path(to).c_str(),
                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        return true;
    }
    errno = errno_for(GetLastError());
    return false;
}

#else

bool sync_to_device(std::FILE* fp) { return ::fsync(fileno(fp)) == 0 || nothing_to_sync(errno); }

std::FILE* create_exclusively(const std::string& path) { return std::fopen(path.c_str(), "wbx"); }

bool replace_durably(const std::string& from, const std::string& to) {
    return std::rename(from.c_str(), to.c_str()) == 0 &&
           sync_folder(std::filesystem::path(to).parent_path());
}

#endif
