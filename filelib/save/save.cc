/*
 * finish_save syncs through sync_save and then, for a record with a replacement name, passes that
 * result to put_replacement_in_place, which still runs when the sync failed.
 */
#include "filelib/save/save.h"

#include <cerrno>
#include <cstdio>

#include "filelib/platform/platform.h"

maybe_failure finish_save(file_record& record) {
    const maybe_failure unsynced = sync_save(record);
    return record.save.replacement.empty() ? unsynced : put_replacement_in_place(record, unsynced);
}

maybe_failure sync_save(file_record& record) {
    if (!record.written) {
        return std::nullopt;
    }
    // Cleared first, so that a stale errno is not taken for this flush's reason.
    errno = 0;
    const maybe_failure failed =
        std::fflush(record.fp) != 0 ? failure_from_errno() : sync_to_device(record.fp);
    if (failed) {
        put_back_kept_bytes(record);
    }
    return failed;
}
