#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <vector>

#include "filelib/core/report.h"
#include "filelib/filelib.h"
#include "filelib/platform/platform.h"
#include "filelib/save/save.h"

namespace {

// A position query that fails is reported as the seek it belongs to: going
// on with -1 would seek to a position before the start and give that
// failure's reason instead of the real one.
std::int32_t position_of(file_record& record) {
    errno = 0;
    const long position = std::ftell(record.fp);
    if (position < 0) {
        report_failure(record.name, could_not_seek, failure_from_errno());
    }
    return static_cast<std::int32_t>(position);
}

// Zero-filled, so that bytes a short read does not supply are written as zeros.
std::vector<std::uint8_t> zeroed_buffer(std::int32_t length) {
    return std::vector<std::uint8_t>(static_cast<std::size_t>(std::max(length, 0)));
}

}  // namespace

std::int32_t file_size(file_record& record) {
    const std::int32_t position = position_of(record);
    seek_through_file(record, 0, seek_from_end);
    const std::int32_t size = position_of(record);
    seek_through_file(record, position, seek_from_start);
    return size;
}

void copy_file(file_record& source, file_record& destination) {
    copy_file_n(source, destination, 0, file_size(source));
}

void copy_file_n(file_record& source, file_record& destination, std::int32_t offset,
                 std::int32_t length) {
    std::vector<std::uint8_t> buffer = zeroed_buffer(length);
    seek_through_file(source, offset, seek_from_start);
    // Through the record, so that a failure is reported, not passed over.
    seek_through_file(destination, 0, seek_from_start);
    read_from_file(source, buffer.data(), length);
    write_to_file(destination, buffer.data(), length);
}

void truncate_file(file_record& record, std::int32_t length) {
    const std::int32_t position = position_of(record);
    if (length <= 0) {
        // A length of 0 or less is refused, reported as the read of no
        // bytes it always was.
        seek_through_file(record, 0, seek_from_start);
        read_from_file(record, nullptr, length);
    }
    // Cut or padded where it stands, never emptied and written anew: a run
    // cut short leaves the file whole, and a stream opened for a save (in
    // place, holding the file; or a new file, for writing only) stays as it
    // was opened.
    const std::int32_t size = file_size(record);
    if (length < size) {
        errno = 0;
        const maybe_failure failed =
            std::fflush(record.fp) != 0 ? failure_from_errno() : cut_to_length(record.fp, length);
        if (failed) {
            put_back_kept_bytes(record);
            report_failure(record.name, could_not_write, *failed);
        }
    } else if (length > size) {
        const std::vector<std::uint8_t> zeros = zeroed_buffer(length - size);
        seek_through_file(record, 0, seek_from_end);
        write_to_file(record, zeros.data(), length - size);
    }
    seek_through_file(record, std::min(position, length), seek_from_start);
}
