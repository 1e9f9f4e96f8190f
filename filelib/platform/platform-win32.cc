#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>

#include "filelib/platform/platform.h"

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

failure failure_of(DWORD error) { return failure{errno_for(error)}; }

failure last_failure() { return failure_of(GetLastError()); }

HANDLE handle_of(std::FILE* fp) { return reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(fp))); }

std::wstring wide(const std::string& path) { return std::filesystem::path(path).wstring(); }

// True when the error comes from another program holding the file at path.
// A denied access is also what a scanner's hold gives a rename over the file;
// the file is then tried for removal, shared with everyone: only a holder
// that shares no removal refuses that with a sharing violation. A read-only
// file or a folder that may not be written does not.
bool refused_as_held(DWORD error, const std::string& path) {
    if (error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION) {
        return true;
    }
    if (error != ERROR_ACCESS_DENIED) {
        return false;
    }
    const HANDLE handle = CreateFileW(
        wide(path).c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
        OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle != INVALID_HANDLE_VALUE) {
        CloseHandle(handle);
        return false;
    }
    return GetLastError() == ERROR_SHARING_VIOLATION;
}

// An open by the C library that has just failed: the library keeps the
// system's own error beside errno, which tells a holder's refusal.
attempt_result open_failed(const std::string& path) {
    const failure why = failure_from_errno();
    return {refused_as_held(_doserrno, path) ? outcome::held : outcome::failed, why};
}

}  // namespace

maybe_failure sync_to_device(std::FILE* fp) {
    if (_commit(_fileno(fp)) == 0) {
        return std::nullopt;
    }
    return failure_from_errno();
}

maybe_failure cut_to_length(std::FILE* fp, std::int32_t length) {
    const errno_t error = _chsize_s(_fileno(fp), length);
    if (error == 0) {
        return std::nullopt;
    }
    return failure{error};
}

maybe_failure query_open_file(std::FILE* fp, open_file_status& status) {
    const HANDLE handle = handle_of(fp);
    const DWORD type = GetFileType(handle);
    if (type == FILE_TYPE_UNKNOWN && GetLastError() != NO_ERROR) {
        return last_failure();
    }
    status.regular = type == FILE_TYPE_DISK;
    status.pipe = type == FILE_TYPE_PIPE;  // a socket's handle too
    status.size = 0;
    if (!status.regular) {
        return std::nullopt;
    }
    LARGE_INTEGER found = {};
    if (!GetFileSizeEx(handle, &found)) {
        return last_failure();
    }
    status.size = static_cast<std::uintmax_t>(found.QuadPart);
    return std::nullopt;
}

bool same_file(std::FILE* a, std::FILE* b) {
    BY_HANDLE_FILE_INFORMATION first = {};
    BY_HANDLE_FILE_INFORMATION second = {};
    return GetFileInformationByHandle(handle_of(a), &first) &&
           GetFileInformationByHandle(handle_of(b), &second) &&
           first.dwVolumeSerialNumber == second.dwVolumeSerialNumber &&
           first.nFileIndexHigh == second.nFileIndexHigh &&
           first.nFileIndexLow == second.nFileIndexLow;
}

void give_permissions_of(std::FILE* fp, const std::string& model) {
    // Windows keeps one permission bit, the read-only attribute.
    const DWORD attributes = GetFileAttributesW(wide(model).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_READONLY) == 0) {
        return;
    }
    FILE_BASIC_INFO basic = {};  // times of 0 stay as they are
    basic.FileAttributes = FILE_ATTRIBUTE_READONLY;
    SetFileInformationByHandle(handle_of(fp), FileBasicInfo, &basic, sizeof basic);
}

attempt_result try_open(const std::string& path, const char* mode, std::FILE*& fp) {
    errno = 0;
    fp = std::fopen(path.c_str(), mode);
    return fp != nullptr ? attempt_result{} : open_failed(path);
}

attempt_result try_reopen(const std::string& path, const char* mode, std::FILE*& fp) {
    errno = 0;
    fp = std::freopen(path.c_str(), mode, fp);
    return fp != nullptr ? attempt_result{} : open_failed(path);
}

// The stream's handle shares no removal: nobody renames or removes the file
// while it is open, so the name still leads to it.
attempt_result try_to_hold(std::FILE* /*fp*/, const std::string& /*path*/) { return {}; }

attempt_result create_exclusively(const std::string& path, std::FILE*& fp) {
    // Held without sharing its writing: another run's remove_leftover, which
    // opens the file to remove it alone, then fails with a sharing violation.
    // Renaming is shared, so that MoveFileExW may put it in place while it is
    // still held.
    const HANDLE handle =
        CreateFileW(wide(path).c_str(), GENERIC_WRITE | DELETE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                    nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    fp = nullptr;
    if (handle == INVALID_HANDLE_VALUE) {
        return {outcome::failed, last_failure()};
    }
    errno = 0;
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_WRONLY | _O_BINARY);
    fp = fd < 0 ? nullptr : _fdopen(fd, "wb");
    if (fp != nullptr) {
        return {};
    }
    const failure why = failure_from_errno();
    // Still held, so the name is this run's file.
    FILE_DISPOSITION_INFO dispose = {TRUE};
    SetFileInformationByHandle(handle, FileDispositionInfo, &dispose, sizeof dispose);
    fd < 0 ? CloseHandle(handle) : _close(fd);
    return {outcome::failed, why};
}

attempt_result remove_leftover(const std::string& path) {
    // Opened to be removed, shared with nobody: a run that holds the file
    // makes this fail.
    const HANDLE handle =
        CreateFileW(wide(path).c_str(), DELETE | FILE_READ_ATTRIBUTES, 0, nullptr, OPEN_EXISTING,
                    FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND) {
            return {outcome::again, {}};
        }
        return {error == ERROR_SHARING_VIOLATION ? outcome::held : outcome::failed,
                failure_of(error)};
    }
    BY_HANDLE_FILE_INFORMATION info = {};
    attempt_result result;
    if (!GetFileInformationByHandle(handle, &info)) {
        result = {outcome::failed, last_failure()};
    } else if ((info.dwFileAttributes &
                (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0 ||
               info.nNumberOfLinks != 1) {
        result = {outcome::failed, failure{EEXIST}};
    } else {
        FILE_DISPOSITION_INFO dispose = {TRUE};
        if (!SetFileInformationByHandle(handle, FileDispositionInfo, &dispose, sizeof dispose)) {
            result = {outcome::failed, last_failure()};
        }
    }
    CloseHandle(handle);
    return result;
}

// A writer in place holds its stream without sharing removal, which makes the
// rename over its file wait (try_move_over) as a lock would.
attempt_result try_lock_replaced(const std::string& /*path*/, replaced_lock& /*lock*/) {
    return {};
}

void release_lock(replaced_lock& /*lock*/) {}

attempt_result try_move_over(const std::string& from, const std::string& to) {
    // Write-through: the call returns once the move is on the disk.
    if (MoveFileExW(wide(from).c_str(), wide(to).c_str(),
                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0) {
        return {};
    }
    // A scanner that looks at the old file the moment the new one is written
    // holds it for a moment.
    const DWORD error = GetLastError();
    const bool held = refused_as_held(error, to) || refused_as_held(error, from);
    return {held ? outcome::held : outcome::failed, failure_of(error)};
}

// MOVEFILE_WRITE_THROUGH flushes only a move made as a copy: a rename within
// a volume returns with its entries in the cache. FAT32's entry holds the
// file's first cluster and size, which FlushFileBuffers on the renamed file
// writes (with the folder's entry for it) on every file system Windows has;
// it is the one call for it that needs no administrator.
maybe_failure make_rename_durable(std::FILE* fp, const std::string& /*to*/) {
    return sync_to_device(fp);
}

maybe_failure settle_standard_streams() { return std::nullopt; }

namespace {

bool is_console(DWORD stream) {
    DWORD mode = 0;
    return GetConsoleMode(GetStdHandle(stream), &mode) != 0;
}

}  // namespace

console_facts console_of_this_process() {
    // Only the count is of interest; it is returned whatever the list's size.
    DWORD processes[2] = {};
    return {GetConsoleProcessList(processes, 2), is_console(STD_INPUT_HANDLE),
            is_console(STD_OUTPUT_HANDLE)};
}
