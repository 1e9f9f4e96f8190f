#include "filelib/core/status.h"

#include <filesystem>
#include <system_error>

named_status query_named_file(const std::string& name, std::uintmax_t& size) {
    std::error_code error;
    size = std::filesystem::file_size(name, error);
    if (error == std::errc::no_such_file_or_directory || error == std::errc::not_a_directory ||
        error == std::errc::is_a_directory || error == std::errc::not_supported) {
        return named_status::absent;
    }
    return error ? named_status::failed : named_status::found;
}
