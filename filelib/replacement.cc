#include <cerrno>
#include <filesystem>
#include <system_error>

#include "filelib/durable.h"
#include "filelib/filelib.h"

// A file that must never be seen empty or half written is written as a new
// file beside it and renamed over it once it is complete and on the device.

namespace {

namespace fs = std::filesystem;

// The new file's name: the old one's with this appended, in the same folder,
// so that the rename never crosses file systems.
constexpr const char* replacement_suffix = ".new";

// As many links as Linux follows before it gives up with ELOOP.
constexpr int most_links = 40;

// The file the name leads to: a symbolic link is kept, and the file it
// points at is the one replaced. A relative target counts from the link's
// folder.
fs::path followed_links(const std::string& name) {
    fs::path path(name);
    for (int link = 0; link < most_links; ++link) {
        std::error_code error;
        if (!fs::is_symlink(fs::symlink_status(path, error))) {
            return path;
        }
        const fs::path target = fs::read_symlink(path, error);
        if (error) {
            return path;
        }
        path = path.parent_path() / target;
    }
    return path;
}

void remove_quietly(const std::string& path) {
    const int reason = errno;
    std::error_code error;
    fs::remove(path, error);
    errno = reason;
}

}  // namespace

void open_replacement(file_record& record) {
    if (record.fp != nullptr) {
        std::FILE* const fp = record.fp;
        record.fp = nullptr;
        errno = 0;
        if (std::fclose(fp) != 0) {
            file_error(record, "Cannot close file");
        }
    }
    const fs::path replaced = followed_links(record.name);
    const std::string replacement = replaced.string() + replacement_suffix;
    // What a run cut short left behind holds nothing of value; and the name
    // must be free for the exclusive create.
    remove_quietly(replacement);
    std::error_code error;
    errno = 0;
    if (fs::is_symlink(fs::symlink_status(replaced, error))) {
        errno = ELOOP;  // links that lead on and on, or in a circle
        file_error(record, "Could not open file");
    }
    errno = 0;
    record.fp = create_exclusively(replacement);
    if (record.fp == nullptr) {
        file_error(record, "Could not open file");
    }
    record.replaced = replaced.string();
    record.replacement = replacement;
    // Who may read and write the file stays as it was. Where the old mode
    // cannot be had or given, the new file keeps the one it was created with,
    // as a file created in its place would.
    const fs::file_status old = fs::status(replaced, error);
    if (!error) {
        fs::permissions(replacement, old.permissions(), error);
    }
    errno = 0;
}

void discard_replacement(const file_record& record) {
    remove_quietly(record.replacement.empty()
                       ? followed_links(record.name).string() + replacement_suffix
                       : record.replacement);
}
