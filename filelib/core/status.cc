/*
 * Queries a file's size by its name and classes the outcome as found, absent or failed.
 * query_status also stores the size, clamped to the int32 range.
 */
#include "filelib/core/status.h"

#include <cerrno>
#include <filesystem>
#include <limits>
#include <system_error>

named_status query_named_file(const std::string& name, std::uintmax_t& size) {
    std::error_code error;
    size = std::filesystem::file_size(name, error);
    // A folder, or a path running through something that is not a folder, counts as absent rather
    // than as a failed query.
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
        // A 3 GiB file, 3221225472 bytes, sets too_large and records 2147483647.
        status.too_large = size > largest;
        status.size = static_cast<std::int32_t>(status.too_large ? largest : size);
    }
    return found;
}
