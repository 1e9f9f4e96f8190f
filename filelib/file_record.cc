#include "filelib/filelib.h"

#include <array>
#include <cerrno>

#include "filelib/core/report.h"
#include "filelib/core/stream.h"
#include "filelib/platform/failure.h"
#include "filelib/save/save.h"

// A C library call that fails need not set errno: each one is made with
// errno cleared, so that a report never shows a stale reason.

namespace {

constexpr std::array<int, 3> stream_origins = {SEEK_SET, SEEK_CUR, SEEK_END};

}  // namespace

std::unique_ptr<file_record> stat_file(const std::string& path) {
    auto record = std::make_unique<file_record>();
    record->name = path;
    // Only a file that is not there, or is empty, is new. One whose status
    // cannot be queried (a failing disk) is not: taking it for new would put
    // the defaults over what it holds. Its size stays unknown, 0, until
    // open_file records it.
    const named_status result = query_status(record->name, record->status);
    record->is_new = result == named_status::absent ||
                     (result == named_status::found && record->status.size == 0);
    return record;
}

void close_file(std::unique_ptr<file_record> record) {
    if (record->fp == nullptr) {
        return;
    }
    // The stream is closed whatever the save came to; the first failure is
    // the one reported.
    const maybe_failure unsaved = finish_save(*record);
    const maybe_failure unclosed = close_stream(*record);
    if (unsaved || unclosed) {
        report_failure(record->name, cannot_close, unsaved ? *unsaved : *unclosed);
    }
}

void sync_file(file_record& record) {
    if (record.fp == nullptr) {
        return;
    }
    if (const maybe_failure failed = sync_save(record)) {
        report_failure(record.name, could_not_write, *failed);
    }
}

void write_to_file(file_record& record, const std::uint8_t* buffer, std::int32_t length) {
    errno = 0;
    record.written = true;
    if (length > 0 && std::fwrite(buffer, static_cast<std::size_t>(length), 1, record.fp) == 1) {
        return;
    }
    const failure why = failure_from_errno();
    put_back_kept_bytes(record);
    report_failure(record.name, could_not_write, why);
}

void seek_through_file(file_record& record, std::int32_t offset, int origin) {
    errno = 0;
    const bool known_origin = origin >= 0 && origin < static_cast<int>(stream_origins.size());
    if (known_origin &&
        std::fseek(record.fp, offset, stream_origins[static_cast<std::size_t>(origin)]) == 0) {
        return;
    }
    report_failure(record.name, could_not_seek, failure_from_errno());
}

bool end_of_file(const file_record& record) {
    return record.fp != nullptr && std::feof(record.fp) != 0;
}

void file_error(const file_record& record, const char* message) {
    report_failure(record.name, message, failure_from_errno());
}
