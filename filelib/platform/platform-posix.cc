#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <filesystem>

#include "filelib/platform/platform.h"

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

attempt_result failed_with(failure why) { return {outcome::failed, why}; }
attempt_result failed_with_errno() { return failed_with(failure_from_errno()); }
constexpr attempt_result try_again{outcome::again, {}};

// The one POSIX rule for every lock the tools take: never waited for here,
// held while another program has it (EWOULDBLOCK), and taken as given on a
// file system that keeps no locks, where nobody can hold one either.
attempt_result take_lock(int fd) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0 || no_locks_here(errno)) {
        return {};
    }
    return errno == EWOULDBLOCK ? attempt_result{outcome::held, {}} : failed_with_errno();
}

// A folder one may write in but not read cannot be opened to sync it; the
// rename is then made durable with the whole file system it lives on.
maybe_failure sync_file_system(int fd) {
#ifdef __linux__
    if (::syncfs(fd) != 0) {
        return failure_from_errno();
    }
#else
    (void)fd;
    ::sync();
#endif
    return std::nullopt;
}

// A rename is a change to the folder, which is a file of its own on POSIX
// systems: syncing the renamed file does not sync it.
maybe_failure sync_folder(const std::filesystem::path& folder, int renamed_fd) {
    const int fd =
        ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return errno == EACCES ? sync_file_system(renamed_fd) : failure_from_errno();
    }
    const maybe_failure failed = ::fsync(fd) == 0 || nothing_to_sync(errno)
                                     ? std::nullopt
                                     : maybe_failure(failure_from_errno());
    ::close(fd);
    return failed;
}

// Opens the file to take its lock: for writing where the player may, since
// NFS grants an exclusive lock only on a file open for writing (EBADF
// otherwise), and else for reading (a read-only file). Nothing is written.
int open_to_lock(const std::string& path, bool& for_writing) {
    constexpr int flags = O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    const int fd = ::open(path.c_str(), O_WRONLY | flags);
    for_writing = fd >= 0;
    return fd >= 0 || errno != EACCES ? fd : ::open(path.c_str(), O_RDONLY | flags);
}

bool is_closed(int descriptor) { return ::fcntl(descriptor, F_GETFD) == -1 && errno == EBADF; }

}  // namespace

maybe_failure sync_to_device(std::FILE* fp) {
    if (::fsync(fileno(fp)) == 0 || nothing_to_sync(errno)) {
        return std::nullopt;
    }
    return failure_from_errno();
}

maybe_failure cut_to_length(std::FILE* fp, std::int32_t length) {
    if (::ftruncate(fileno(fp), length) == 0) {
        return std::nullopt;
    }
    return failure_from_errno();
}

maybe_failure query_open_file(std::FILE* fp, open_file_status& status) {
    struct stat found = {};
    if (::fstat(fileno(fp), &found) != 0) {
        return failure_from_errno();
    }
    status.regular = S_ISREG(found.st_mode);
    status.pipe = S_ISFIFO(found.st_mode) || S_ISSOCK(found.st_mode);
    status.size = status.regular ? static_cast<std::uintmax_t>(found.st_size) : 0;
    return std::nullopt;
}

bool same_file(std::FILE* a, std::FILE* b) {
    struct stat first = {};
    struct stat second = {};
    return ::fstat(fileno(a), &first) == 0 && ::fstat(fileno(b), &second) == 0 &&
           same_file(first, second);
}

void give_permissions_of(std::FILE* fp, const std::string& model) {
    struct stat old = {};
    if (::stat(model.c_str(), &old) == 0) {
        static_cast<void>(::fchmod(fileno(fp), old.st_mode & 07777));
    }
}

// No POSIX system refuses an open because another program has the file open.
attempt_result try_open(const std::string& path, const char* mode, std::FILE*& fp) {
    errno = 0;
    fp = std::fopen(path.c_str(), mode);
    return fp != nullptr ? attempt_result{} : failed_with_errno();
}

attempt_result try_reopen(const std::string& path, const char* mode, std::FILE*& fp) {
    errno = 0;
    fp = std::freopen(path.c_str(), mode, fp);
    return fp != nullptr ? attempt_result{} : failed_with_errno();
}

attempt_result try_to_hold(std::FILE* fp, const std::string& path) {
    const attempt_result locked = take_lock(fileno(fp));
    if (locked.result != outcome::done) {
        return locked;
    }
    return leads_to(fileno(fp), path, true) ? attempt_result{} : try_again;
}

attempt_result create_exclusively(const std::string& path, std::FILE*& fp) {
    fp = nullptr;
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) {
        return failed_with_errno();
    }
    // The lock marks the file as a running program's; the name is checked
    // under it, in case another run removed the file before it was taken.
    // Whoever holds a file this run has just made (another run clearing away
    // leftovers) is about to remove it: the name is tried again at once.
    attempt_result made = take_lock(fd);
    if (made.result == outcome::held) {
        made = try_again;
    }
    if (made.result == outcome::done && !still_named(fd, path)) {
        ::close(fd);
        return try_again;
    }
    if (made.result == outcome::done) {
        errno = 0;
        fp = ::fdopen(fd, "wb");
        if (fp != nullptr) {
            return made;
        }
        made = failed_with_errno();
    }
    // Made by this run and never written: it must not outlive it. Still held,
    // so still this run's file where the name leads to it.
    if (still_named(fd, path)) {
        ::unlink(path.c_str());
    }
    ::close(fd);
    return made;
}

attempt_result remove_leftover(const std::string& path) {
    struct stat named = {};
    if (::lstat(path.c_str(), &named) != 0) {
        return errno == ENOENT ? try_again : failed_with_errno();
    }
    // Only a regular file is opened: opening a device or a pipe can act.
    const attempt_result not_ours = failed_with(failure{EEXIST});
    if (!S_ISREG(named.st_mode) || named.st_nlink != 1) {
        return not_ours;
    }
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return errno == ENOENT || errno == ELOOP ? try_again : failed_with_errno();
    }
    // Its maker holds the lock until the file has its new name: one that can
    // be had belongs to a run that is over.
    attempt_result found = take_lock(fd);
    struct stat held = {};
    if (found.result == outcome::done) {
        if (::fstat(fd, &held) != 0) {
            found = failed_with_errno();
        } else if (::lstat(path.c_str(), &named) != 0 || !same_file(held, named)) {
            found = try_again;  // renamed, or removed and made anew, since it was opened
        } else if (!S_ISREG(held.st_mode) || held.st_nlink != 1) {
            found = not_ours;
        } else if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
            found = failed_with_errno();
        }
    }
    ::close(fd);
    return found;
}

attempt_result try_lock_replaced(const std::string& path, replaced_lock& lock) {
    struct stat named = {};
    if (::lstat(path.c_str(), &named) != 0 || !S_ISREG(named.st_mode)) {
        return {};
    }
    bool for_writing = false;
    const int fd = open_to_lock(path, for_writing);
    if (fd < 0) {
        return {};
    }
    attempt_result locked = take_lock(fd);
    if (locked.result == outcome::failed && locked.why.system_error == EBADF && !for_writing) {
        // NFS refuses the lock on a file open for reading; no run of the
        // player's writes such a file in place either.
        locked = {};
    }
    if (locked.result == outcome::done && !still_named(fd, path)) {
        locked = try_again;  // replaced meanwhile: the file there now is the one to hold
    }
    if (locked.result == outcome::done) {
        lock.fd = fd;  // held open, locked or not, until the rename is durable
    } else {
        ::close(fd);
    }
    return locked;
}

void release_lock(replaced_lock& lock) {
    if (lock.fd >= 0) {
        ::close(lock.fd);
        lock.fd = -1;
    }
}

attempt_result try_move_over(const std::string& from, const std::string& to) {
    return std::rename(from.c_str(), to.c_str()) == 0 ? attempt_result{} : failed_with_errno();
}

maybe_failure make_rename_durable(std::FILE* fp, const std::string& to) {
    // The file first. On FAT32 the rename writes the new name's entry with
    // no first cluster and no size (or, over an old file, with the old
    // file's): only the renamed file's own sync writes them, and the folder's
    // does not. Synced after the folder, or never, the name reads empty or
    // old after a power cut, though the save has ended 0. The replaced file
    // is still open meanwhile: its clusters are freed at its last close, and
    // a freed cluster that reached the device before the entry naming the
    // new file would leave the name on free space, which fsck cuts to
    // nothing.
    if (const maybe_failure failed = sync_to_device(fp)) {
        return failed;
    }
    return sync_folder(std::filesystem::path(to).parent_path(), fileno(fp));
}

maybe_failure settle_standard_streams() {
    for (int descriptor = STDIN_FILENO; descriptor <= STDERR_FILENO; ++descriptor) {
        if (!is_closed(descriptor)) {
            continue;
        }
        // The lowest free descriptor is the one that is closed: those below
        // it are open by now.
        errno = 0;
        const int opened = ::open(null_device, descriptor == STDIN_FILENO ? O_RDONLY : O_WRONLY);
        if (opened != descriptor) {
            return failure_from_errno();
        }
    }
    std::signal(SIGPIPE, SIG_IGN);
    // Likewise a write past a file-size limit (ulimit -f): a failed write,
    // reported, and an in-place save's old bytes put back.
    std::signal(SIGXFSZ, SIG_IGN);
    return std::nullopt;
}

// A terminal outlives the programs started in it.
console_facts console_of_this_process() { return {}; }
