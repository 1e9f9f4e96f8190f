#include "filelib/durable.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "filelib/held.h"

namespace {

// fsync refuses objects that cannot be synced with EINVAL (pipes, most
// devices); a folder entry on a file system that keeps none on disk likewise.
bool nothing_to_sync(int error) { return error == EINVAL || error == EROFS; }

// File systems without locks: there a run goes on without holding its file.
bool no_locks_here(int error) { return error == ENOLCK || error == EOPNOTSUPP; }

bool same_file(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// True when path leads to the file open on fd: through symbolic links where
// follow_links is set, else only as the name of the file itself.
bool leads_to(int fd, const std::string& path, bool follow_links) {
    struct stat held = {};
    struct stat named = {};
    return ::fstat(fd, &held) == 0 &&
           (follow_links ? ::stat(path.c_str(), &named) : ::lstat(path.c_str(), &named)) == 0 &&
           same_file(held, named);
}

// True when the name still leads to the file open on fd.
bool still_named(int fd, const std::string& path) { return leads_to(fd, path, false); }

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
        // Never waited for: whoever holds a file this run has just made
        // (another run clearing away leftovers) is about to remove it.
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0 && !no_locks_here(errno)) {
            // Made by this run and never written: it must not outlive it.
            const int reason = errno;
            if (still_named(fd, path)) {
                ::unlink(path.c_str());
            }
            ::close(fd);
            if (reason == EWOULDBLOCK) {
                continue;
            }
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

leftover remove_leftover(const std::string& path) {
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
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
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
    // Renamed, or removed and made anew, since it was opened.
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

bool open_refused_as_held(const std::string& /*path*/) { return false; }

hold try_to_hold(std::FILE* fp) {
    if (::flock(fileno(fp), LOCK_EX | LOCK_NB) == 0 || no_locks_here(errno)) {
        return hold::taken;
    }
    return errno == EWOULDBLOCK ? hold::held : hold::failed;
}

bool still_leads_to(std::FILE* fp, const std::string& path) {
    return leads_to(fileno(fp), path, true);
}

bool same_file(std::FILE* a, std::FILE* b) {
    struct stat first = {};
    struct stat second = {};
    return ::fstat(fileno(a), &first) == 0 && ::fstat(fileno(b), &second) == 0 &&
           same_file(first, second);
}

file_kind query_open_file(std::FILE* fp, std::uintmax_t& size) {
    struct stat status = {};
    if (::fstat(fileno(fp), &status) != 0) {
        return file_kind::failed;
    }
    if (!S_ISREG(status.st_mode)) {
        return file_kind::other;
    }
    size = static_cast<std::uintmax_t>(status.st_size);
    return file_kind::regular;
}

bool cut_to_length(std::FILE* fp, std::int32_t length) {
    return ::ftruncate(fileno(fp), length) == 0;
}

namespace {

// Opens the file to take its lock: for writing where the player may, since
// NFS grants an exclusive lock only on a file open for writing (EBADF
// otherwise), and else for reading (a read-only file). Nothing is written.
int open_to_lock(const std::string& path, bool& for_writing) {
    constexpr int flags = O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    const int fd = ::open(path.c_str(), O_WRONLY | flags);
    for_writing = fd >= 0;
    return fd >= 0 || errno != EACCES ? fd : ::open(path.c_str(), O_RDONLY | flags);
}

// A lock that cannot be had here: a file system without locks, or NFS
// refusing it on a file this run may only read, which no run of the
// player's writes in place either.
bool no_lock_to_take(int error, bool for_writing) {
    return no_locks_here(error) || (error == EBADF && !for_writing);
}

// Takes, for as long as the rename takes, the lock of the regular file that
// path names, which a run writing it in place holds until its bytes are on
// the device (try_to_hold): such a run is waited for. -1 when there is none
// to take (nothing there, a file this run may not open, a file system
// without locks), and also, with errno set, when taking it failed: a lock
// that fails otherwise is never taken for one that nobody holds.
int hold_replaced(const std::string& path) {
    holder_wait wait;
    for (int attempt = 0; attempt < most_attempts;) {
        struct stat named = {};
        if (::lstat(path.c_str(), &named) != 0 || !S_ISREG(named.st_mode)) {
            errno = 0;
            return -1;
        }
        bool for_writing = false;
        const int fd = open_to_lock(path, for_writing);
        if (fd < 0) {
            errno = 0;
            return -1;
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            if (still_named(fd, path)) {
                return fd;
            }
            ::close(fd);  // replaced meanwhile: the file there now is the one to hold
            ++attempt;
            continue;
        }
        const int reason = errno;
        ::close(fd);
        if (reason != EWOULDBLOCK) {
            errno = no_lock_to_take(reason, for_writing) ? 0 : reason;  // nobody to wait for
            return -1;
        }
        if (!wait_for_holder(wait, path)) {
            return -1;
        }
    }
    errno = 0;
    return -1;
}

}  // namespace

bool replace_durably(std::FILE* fp, const std::string& from, const std::string& to, bool& renamed) {
    renamed = false;
    const int held = hold_replaced(to);
    if (held < 0 && errno != 0) {
        return false;
    }
    renamed = std::rename(from.c_str(), to.c_str()) == 0;
    const bool done = renamed && sync_folder(std::filesystem::path(to).parent_path(), fileno(fp));
    if (held >= 0) {
        close_keeping_errno(held);
    }
    return done;
}
