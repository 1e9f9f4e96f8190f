#include "filelib/save/save.h"

#include "filelib/core/stream.h"

namespace {

bool by_replacement(const file_record& record) { return !record.save.replacement.empty(); }

}  // namespace

maybe_failure finish_save(file_record& record) {
    return by_replacement(record) ? put_replacement_in_place(record) : sync_save(record);
}

maybe_failure sync_save(file_record& record) {
    const maybe_failure failed = sync_written(record);
    if (failed) {
        undo_save(record);
    }
    return failed;
}

void undo_save(file_record& record) {
    if (!by_replacement(record)) {
        put_back_kept_bytes(record);
    }
}
