#include "filelib/filelib.h"

#include <array>
#include <cerrno>
#include <cstdlib>
#include <limits>

#include "filelib/core/report.h"
#include "filelib/core/status.h"
#include "filelib/core/stream.h"
#include "filelib/save/save.h"

// A C library call that fails need not set errno: each one is made with
// errno cleared, so that a report never shows a stale reason.

namespace {

// Queries the file's size by name. The query's errno is cleared again: a
// tool that finds the size wrong reports it through file_error, which must
// not give a reason the query left.
named_status query_status(const std::string& name, file_status& status) {
    std::uintmax_t size = 0;
    const named_status found = query_named_file(name, size);
    errno = 0;
    if (found == named_status::found) {
        constexpr auto largest =
            static_cast<std::uintmax_t>(std::numeric_limits<std::int32_t>::max());
        status.too_large = size > largest;
        status.size = static_cast<std::int32_t>(status.too_large ? largest : size);
    }
    return found;
}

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

void open_file(file_record& record, const char* mode) {
    if (!open_existing_file(record, mode)) {
        report_failure(record.name, "Could not open file", failure{ENOENT});
    }
}

bool open_existing_file(file_record& record, const char* mode) {
    if (const maybe_failure failed = open_stream(record, mode)) {
        if (no_such_file(*failed)) {
            return false;
        }
        report_failure(record.name, "Could not open file", *failed);
    }
    // The stream is fine whether or not this query succeeds; a failed one
    // leaves the size recorded before, which is no worse than it was.
    query_status(record.name, record.status);
    return true;
}

void reopen_file(file_record& record, const char* mode) {
    if (const maybe_failure failed = reopen_stream(record, mode)) {
        report_failure(record.name, "Could not reopen file", *failed);
    }
}

void release_file(file_record& record) {
    if (const maybe_failure failed = close_stream(record)) {
        report_failure(record.name, "Cannot close file", *failed);
    }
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
        report_failure(record->name, "Cannot close file", unsaved ? *unsaved : *unclosed);
    }
}

void sync_file(file_record& record) {
    if (record.fp == nullptr) {
        return;
    }
    if (const maybe_failure failed = sync_save(record)) {
        report_failure(record.name, "Could not write to file", *failed);
    }
}

void read_from_file(file_record& record, std::uint8_t* buffer, std::int32_t length) {
    errno = 0;
    // No item of zero or negative length can be transferred; only a stream
    // already at its end excuses that, as it excuses any short read.
    if (length > 0 && std::fread(buffer, static_cast<std::size_t>(length), 1, record.fp) == 1) {
        return;
    }
    if (std::feof(record.fp) != 0) {
        return;
    }
    report_failure(record.name, "Could not read from file", failure_from_errno());
}

void write_to_file(file_record& record, const std::uint8_t* buffer, std::int32_t length) {
    errno = 0;
    record.written = true;
    if (length > 0 && std::fwrite(buffer, static_cast<std::size_t>(length), 1, record.fp) == 1) {
        return;
    }
    const failure why = failure_from_errno();
    undo_save(record);
    report_failure(record.name, "Could not write to file", why);
}

void seek_through_file(file_record& record, std::int32_t offset, int origin) {
    errno = 0;
    const bool known_origin = origin >= 0 && origin < static_cast<int>(stream_origins.size());
    if (known_origin &&
        std::fseek(record.fp, offset, stream_origins[static_cast<std::size_t>(origin)]) == 0) {
        return;
    }
    report_failure(record.name, "Could not seek through file", failure_from_errno());
}

bool end_of_file(const file_record& record) {
    return record.fp != nullptr && std::feof(record.fp) != 0;
}

void file_error(const file_record& record, const char* message) {
    report_failure(record.name, message, failure_from_errno());
}
