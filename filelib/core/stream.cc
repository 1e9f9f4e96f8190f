#include "filelib/core/stream.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <system_error>

#include "filelib/core/report.h"
#include "filelib/core/wait.h"
#include "filelib/filelib.h"
#include "filelib/platform/platform.h"

// A C library call that fails need not set errno: each one is made with
// errno cleared, so that a report never shows a stale reason.

namespace {

// Opens a stream on the record's file, through the stream open on it where
// there is one, which is closed whatever happens; one that another program's
// hold refused is opened anew at the next try. The record keeps the stream
// only when the open succeeded.
maybe_failure open_stream(file_record& record, const char* mode) {
    std::FILE* const closed = record.fp;
    const maybe_failure failed = retry_while_held(record.name, [&] {
        return record.fp != nullptr ? try_reopen(record.name, mode, record.fp)
                                    : try_open(record.name, mode, record.fp);
    });
    if (!failed) {
        record.was_open = true;
    } else if (closed != nullptr) {
        // The old stream is closed now, but its memory is not freed by every
        // C library; the record keeps pointing at it until the process ends
        // with the report, which uses the stream no more.
        record.fp = closed;
    }
    return failed;
}

}  // namespace

void open_file(file_record& record, const char* mode) {
    if (!open_existing_file(record, mode)) {
        report_failure(record.name, could_not_open, failure{ENOENT});
    }
}

bool open_existing_file(file_record& record, const char* mode) {
    record.fp = nullptr;
    if (const maybe_failure failed = open_stream(record, mode)) {
        if (no_such_file(*failed)) {
            return false;
        }
        report_failure(record.name, could_not_open, *failed);
    }
    // The stream is fine whether or not this query succeeds; a failed one
    // leaves the size recorded before, which is no worse than it was.
    query_status(record.name, record.status);
    return true;
}

void reopen_file(file_record& record, const char* mode) {
    if (const maybe_failure failed = open_stream(record, mode)) {
        report_failure(record.name, could_not_reopen, *failed);
    }
}

void release_file(file_record& record) {
    if (const maybe_failure failed = close_stream(record)) {
        report_failure(record.name, cannot_close, *failed);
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
    report_failure(record.name, could_not_read, failure_from_errno());
}

named_status query_named_file(const std::string& name, std::uintmax_t& size) {
    std::error_code error;
    size = std::filesystem::file_size(name, error);
    if (error == std::errc::no_such_file_or_directory || error == std::errc::not_a_directory ||
        error == std::errc::is_a_directory || error == std::errc::not_supported) {
        return named_status::absent;
    }
    return error ? named_status::failed : named_status::found;
}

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

maybe_failure close_stream(file_record& record) {
    std::FILE* const fp = record.fp;
    record.fp = nullptr;
    errno = 0;
    if (fp != nullptr && std::fclose(fp) != 0) {
        return failure_from_errno();
    }
    return std::nullopt;
}
