#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "filelib/core/report.h"
#include "filelib/core/wait.h"
#include "filelib/filelib.h"
#include "filelib/platform/platform.h"
#include "filelib/save/save.h"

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

// A new file at path, where a run cut short may have left one under the same
// name: that one is cleared away, and one that a running save still holds
// waited for (a save takes milliseconds).
attempt_result try_create(const std::string& path, std::FILE*& fp) {
    const attempt_result made = create_exclusively(path, fp);
    if (made.result != outcome::failed || made.why.system_error != EEXIST) {
        return made;
    }
    const attempt_result cleared = remove_leftover(path);
    return cleared.result == outcome::done ? attempt_result{outcome::again, {}} : cleared;
}

// Renames the new file over the old one and makes the rename durable, once
// no run writes that one in place: the old one's lock is held until the new
// name is on the device, so that a writer's bytes are replaced whole, never
// lost under the new file, and the old file stays open until then, so that
// FAT32 frees none of its clusters before the new entry is written (see
// make_rename_durable). renamed tells whether the rename happened, also when
// it fails.
maybe_failure rename_over(const file_record& record, bool& renamed) {
    const std::string& replaced = record.save.replaced;
    replaced_lock lock;
    if (const maybe_failure failed =
            retry_while_held(replaced, [&] { return try_lock_replaced(replaced, lock); })) {
        return failed;
    }
    maybe_failure failed = retry_while_held(
        replaced, [&] { return try_move_over(record.save.replacement, replaced); });
    renamed = !failed;
    if (renamed) {
        failed = make_rename_durable(record.fp, replaced);
    }
    release_lock(lock);
    return failed;
}

}  // namespace

void open_replacement(file_record& record, const char* suffix) {
    release_file(record);
    const fs::path replaced = followed_links(record.name);
    std::error_code error;
    if (fs::is_symlink(fs::symlink_status(replaced, error))) {
        // links that lead on and on, or in a circle
        report_failure(record.name, could_not_open, failure{ELOOP});
    }
    const std::string replacement = replacement_of(replaced, suffix);
    // Reported under the new file's name: it is the file that could not be
    // opened.
    if (const maybe_failure failed =
            retry_while_held(replacement, [&] { return try_create(replacement, record.fp); })) {
        report_failure(replacement, could_not_open, *failed);
    }
    record.save.replaced = replaced.string();
    record.save.replacement = replacement;
    give_permissions_of(record.fp, record.save.replaced);
}

void discard_replacement(const file_record& record, const char* suffix) {
    // One that a running save holds is that save's, and stays; any other that
    // cannot be removed now is met again, and reported, by the save's own
    // new file.
    static_cast<void>(remove_leftover(replacement_of(followed_links(record.name), suffix)));
}

maybe_failure put_replacement_in_place(file_record& record, const maybe_failure& unsynced) {
    bool renamed = false;
    maybe_failure failed = unsynced;
    if (!failed) {
        failed = rename_over(record, renamed);
    }
    if (!renamed) {
        std::remove(record.save.replacement.c_str());
    }
    return failed;
}
