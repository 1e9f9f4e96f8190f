#include "filelib/core/stream.h"

#include <cerrno>
#include <cstdio>

#include "filelib/core/wait.h"
#include "filelib/platform/platform.h"

namespace {

// Gives the record the stream that the attempt made, or none.
maybe_failure opened(file_record& record, held_attempt& attempt) {
    const maybe_failure failed = retry_while_held(attempt);
    record.fp = attempt.fp;
    if (!failed) {
        record.was_open = true;
    }
    return failed;
}

}  // namespace

maybe_failure open_stream(file_record& record, const char* mode) {
    held_attempt attempt;
    attempt.operation = held_operation::open;
    attempt.path = record.name;
    attempt.mode = mode;
    return opened(record, attempt);
}

maybe_failure reopen_stream(file_record& record, const char* mode) {
    held_attempt attempt;
    attempt.operation = held_operation::open;
    attempt.path = record.name;
    attempt.mode = mode;
    attempt.fp = record.fp;
    std::FILE* const closed = record.fp;
    record.fp = nullptr;
    const maybe_failure failed = opened(record, attempt);
    if (failed && closed != nullptr) {
        // The old stream is closed now, but its memory is not freed by every
        // C library; the record keeps pointing at it until the process ends
        // with the report, which uses the stream no more.
        record.fp = closed;
    }
    return failed;
}

maybe_failure sync_written(file_record& record) {
    if (!record.written) {
        return std::nullopt;
    }
    errno = 0;
    if (std::fflush(record.fp) != 0) {
        return failure_from_errno();
    }
    return sync_to_device(record.fp);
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
