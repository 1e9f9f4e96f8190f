#include <cerrno>
#include <filesystem>
#include <system_error>

#include "filelib/durable.h"
#include "filelib/filelib.h"
#include "filelib/held.h"

// A file that must never be seen empty or half written is written as a new
// file beside it and renamed over it once it is complete and on the device.
// Two runs may save at once: each new file is held by the run that made it
// until it has taken the old one's place, and only one that no running
// program holds is ever cleared away.

namespace {

namespace fs = std::filesystem;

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

std::string replacement_of(const fs::path& replaced, const char* suffix) {
    return replaced.string() + suffix;
}

// Reports a failure to make the new file under its own name: it is the file
// that could not be opened.
[[noreturn]] void replacement_error(const std::string& replacement) {
    file_record named;
    named.name = replacement;
    file_error(named, "Could not open file");
}

// Creates the new file, first clearing away what a run cut short left under
// its name, and waiting for a run that is still writing it. A save takes
// milliseconds: one held for longer than the wait is held by something else.
std::FILE* create_replacement(const std::string& replacement) {
    holder_wait wait;
    for (;;) {
        errno = 0;
        if (std::FILE* const fp = create_exclusively(replacement)) {
            return fp;
        }
        if (errno != EEXIST) {
            replacement_error(replacement);
        }
        switch (remove_leftover(replacement)) {
            case leftover::removed:
            case leftover::gone:
                break;
            case leftover::in_use:
                if (!wait_for_holder(wait, replacement)) {
                    replacement_error(replacement);
                }
                break;
            case leftover::not_ours:
            case leftover::failed:
                replacement_error(replacement);
        }
    }
}

}  // namespace

void open_replacement(file_record& record, const char* suffix) {
    if (record.fp != nullptr) {
        std::FILE* const fp = record.fp;
        record.fp = nullptr;
        errno = 0;
        if (std::fclose(fp) != 0) {
            file_error(record, "Cannot close file");
        }
    }
    const fs::path replaced = followed_links(record.name);
    std::error_code error;
    errno = 0;
    if (fs::is_symlink(fs::symlink_status(replaced, error))) {
        errno = ELOOP;  // links that lead on and on, or in a circle
        file_error(record, "Could not open file");
    }
    const std::string replacement = replacement_of(replaced, suffix);
    record.fp = create_replacement(replacement);
    record.replaced = replaced.string();
    record.replacement = replacement;
    give_permissions_of(record.fp, record.replaced);
    errno = 0;
}

void discard_replacement(const file_record& record, const char* suffix) {
    const int reason = errno;
    // One that a running save holds is that save's, and stays.
    remove_leftover(replacement_of(followed_links(record.name), suffix));
    errno = reason;
}
