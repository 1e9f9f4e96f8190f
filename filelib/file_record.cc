#include "filelib/filelib.h"

#include <array>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <system_error>

#include "console/console.h"
#include "filelib/durable.h"
#include "filelib/held.h"
#include "filelib/in_place.h"

// Every operation clears errno before its platform call, so that a report
// shows the reason of the call that failed and never a stale one.

namespace {

// What a status query found.
enum class query_result {
    found,   // a regular file, of the size recorded
    absent,  // nothing there, or nothing that holds bytes to load (a folder)
    failed,  // the query itself failed: the file may well be there
};

// Queries the file's size. The query's own errno is of no interest to any
// later report, so it is cleared again.
query_result query_status(const std::string& name, file_status& status) {
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(name, error);
    errno = 0;
    if (error == std::errc::no_such_file_or_directory || error == std::errc::not_a_directory ||
        error == std::errc::is_a_directory || error == std::errc::not_supported) {
        return query_result::absent;
    }
    if (error) {
        return query_result::failed;
    }
    constexpr auto largest = static_cast<std::uintmax_t>(std::numeric_limits<std::int32_t>::max());
    status.too_large = size > largest;
    status.size = static_cast<std::int32_t>(status.too_large ? largest : size);
    return query_result::found;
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
    const query_result result = query_status(record->name, record->status);
    record->is_new = result == query_result::absent ||
                     (result == query_result::found && record->status.size == 0);
    return record;
}

void open_file(file_record& record, const char* mode) {
    if (!open_existing_file(record, mode)) {
        file_error(record, "Could not open file");
    }
}

namespace {

// Opens a stream on the record's file, trying again while another program
// holds the file for a moment (Windows refuses the open then); past the
// wait, errno says the file is in use. Null, with errno set, on failure.
std::FILE* open_stream(const file_record& record, const char* mode) {
    holder_wait wait;
    for (;;) {
        errno = 0;
        if (std::FILE* const fp = std::fopen(record.name.c_str(), mode)) {
            return fp;
        }
        if (!open_refused_as_held(record.name) || !wait_for_holder(wait, record.name)) {
            return nullptr;
        }
    }
}

}  // namespace

bool open_existing_file(file_record& record, const char* mode) {
    record.fp = open_stream(record, mode);
    if (record.fp == nullptr) {
        if (errno == ENOENT) {
            return false;
        }
        file_error(record, "Could not open file");
    }
    record.was_open = true;
    // The stream is fine whether or not this query succeeds; a failed one
    // leaves the size recorded before, which is no worse than it was.
    query_status(record.name, record.status);
    return true;
}

void reopen_file(file_record& record, const char* mode) {
    errno = 0;
    // A record that was never opened, or was let go of, has no stream to
    // reopen; opening it afresh is what the caller means, and freopen must
    // not see a null stream.
    std::FILE* reopened = nullptr;
    if (record.fp != nullptr) {
        reopened = std::freopen(record.name.c_str(), mode, record.fp);
        if (reopened == nullptr && !open_refused_as_held(record.name)) {
            // The old stream is closed now, but its memory is not freed by
            // every C library; the record keeps pointing at it until the
            // process ends.
            file_error(record, "Could not reopen file");
        }
        // Closed, and held by another program for the moment: opened anew.
        record.fp = nullptr;
    }
    if (reopened == nullptr) {
        reopened = open_stream(record, mode);
    }
    if (reopened == nullptr) {
        file_error(record, "Could not reopen file");
    }
    record.fp = reopened;
    record.was_open = true;
}

void release_file(file_record& record) {
    std::FILE* const fp = record.fp;
    record.fp = nullptr;
    errno = 0;
    if (fp != nullptr && std::fclose(fp) != 0) {
        file_error(record, "Cannot close file");
    }
}

namespace {

// Flushes and syncs what was written. False, with errno telling why, when
// either failed.
bool sync_written(const file_record& record) {
    errno = 0;
    return !record.written || (std::fflush(record.fp) == 0 && sync_to_device(record.fp));
}

// Closes the stream; a failure before it keeps its errno.
bool close_stream(file_record& record, bool good_so_far) {
    std::FILE* const fp = record.fp;
    record.fp = nullptr;
    const int reason = errno;
    const bool closed = std::fclose(fp) == 0;
    if (!good_so_far) {
        errno = reason;
    }
    return good_so_far && closed;
}

// Puts the replacement in place while it is still open, and so still this
// run's own, and makes the new name durable. Where it could not be renamed,
// it is removed: nobody else can have taken it.
bool put_replacement_in_place(file_record& record) {
    bool renamed = false;
    const bool replaced = sync_written(record) &&
                          replace_durably(record.fp, record.replacement, record.replaced, renamed);
    if (!renamed) {
        const int reason = errno;
        std::remove(record.replacement.c_str());
        errno = reason;
    }
    return close_stream(record, replaced);
}

// Flushes and syncs what was written in place; where that fails, the bytes
// the file held before are put back, so that it is never left part old,
// part new.
bool sync_or_put_back(file_record& record) {
    const bool synced = sync_written(record);
    if (!synced) {
        put_back_kept_bytes(record);
    }
    return synced;
}

}  // namespace

void close_file(std::unique_ptr<file_record> record) {
    if (record->fp == nullptr) {
        return;
    }
    const bool closed = record->replacement.empty()
                            ? close_stream(*record, sync_or_put_back(*record))
                            : put_replacement_in_place(*record);
    if (!closed) {
        file_error(*record, "Cannot close file");
    }
}

void sync_file(file_record& record) {
    if (record.fp != nullptr && !sync_or_put_back(record)) {
        file_error(record, "Could not write to file");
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
    file_error(record, "Could not read from file");
}

void write_to_file(file_record& record, const std::uint8_t* buffer, std::int32_t length) {
    errno = 0;
    record.written = true;
    if (length > 0 && std::fwrite(buffer, static_cast<std::size_t>(length), 1, record.fp) == 1) {
        return;
    }
    put_back_kept_bytes(record);
    file_error(record, "Could not write to file");
}

void seek_through_file(file_record& record, std::int32_t offset, int origin) {
    errno = 0;
    const bool known_origin = origin >= 0 && origin < static_cast<int>(stream_origins.size());
    if (known_origin &&
        std::fseek(record.fp, offset, stream_origins[static_cast<std::size_t>(origin)]) == 0) {
        return;
    }
    file_error(record, "Could not seek through file");
}

bool end_of_file(const file_record& record) {
    return record.fp != nullptr && std::feof(record.fp) != 0;
}

void file_error(const file_record& record, const char* message) {
    const int reason = errno;
    // A trace or menu still in the output buffer happened before the failure:
    // in a log that holds both streams it must come before the report.
    std::fflush(stdout);
    std::fprintf(stderr, "%s: %s\n", record.name.c_str(), message);
    if (reason != 0) {
        std::fprintf(stderr, "%s: %s\n", record.name.c_str(), reason_for(reason));
    }
    keep_window_open();
    std::exit(-1);
}
