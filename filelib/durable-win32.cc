#include "filelib/durable.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>

#include "filelib/held.h"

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

leftover remove_leftover(const std::string& path) {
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

namespace {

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
    const HANDLE handle =
        CreateFileW(std::filesystem::path(path).c_str(), DELETE,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                    FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle != INVALID_HANDLE_VALUE) {
        CloseHandle(handle);
        return false;
    }
    return GetLastError() == ERROR_SHARING_VIOLATION;
}

}  // namespace

bool open_refused_as_held(const std::string& path) {
    // The C library's fopen keeps the system's own error beside errno.
    const int reason = errno;
    const bool held = refused_as_held(_doserrno, path);
    errno = reason;
    return held;
}

// The stream's handle shares no removal: nobody renames or removes the file
// while it is open.
hold try_to_hold(std::FILE* /*fp*/) { return hold::taken; }

bool still_leads_to(std::FILE* /*fp*/, const std::string& /*path*/) { return true; }

bool same_file(std::FILE* a, std::FILE* b) {
    BY_HANDLE_FILE_INFORMATION first = {};
    BY_HANDLE_FILE_INFORMATION second = {};
    return GetFileInformationByHandle(handle_of(a), &first) &&
           GetFileInformationByHandle(handle_of(b), &second) &&
           first.dwVolumeSerialNumber == second.dwVolumeSerialNumber &&
           first.nFileIndexHigh == second.nFileIndexHigh &&
           first.nFileIndexLow == second.nFileIndexLow;
}

file_kind query_open_file(std::FILE* fp, std::uintmax_t& size) {
    const HANDLE handle = handle_of(fp);
    const DWORD type = GetFileType(handle);
    if (type == FILE_TYPE_UNKNOWN && GetLastError() != NO_ERROR) {
        errno = errno_for(GetLastError());
        return file_kind::failed;
    }
    if (type != FILE_TYPE_DISK) {
        return file_kind::other;
    }
    LARGE_INTEGER found = {};
    if (!GetFileSizeEx(handle, &found)) {
        errno = errno_for(GetLastError());
        return file_kind::failed;
    }
    size = static_cast<std::uintmax_t>(found.QuadPart);
    return file_kind::regular;
}

bool cut_to_length(std::FILE* fp, std::int32_t length) {
    return _chsize_s(_fileno(fp), length) == 0;
}

bool replace_durably(std::FILE* /*fp*/, const std::string& from, const std::string& to,
                     bool& renamed) {
    // A scanner that looks at the old file the moment the new one is written
    // holds it for a moment: the move is tried again until it lets go.
    holder_wait wait;
    for (;;) {
        // Write-through: the call returns once the move is on the disk.
        renamed =
            MoveFileExW(std::filesystem::path(from).c_str(), std::filesystem::path(to).c_str(),
                        MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
        if (renamed) {
            return true;
        }
        const DWORD error = GetLastError();
        if (!refused_as_held(error, to) && !refused_as_held(error, from)) {
            errno = errno_for(error);
            return false;
        }
        if (!wait_for_holder(wait, to)) {
            return false;
        }
    }
}
