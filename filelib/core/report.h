// The one place where a failure becomes the report that ends the process, and
// the words of the file library's reports, each written once: they are a
// contract with the manual pages and the tests, byte for byte.
#ifndef FILELIB_CORE_REPORT_H
#define FILELIB_CORE_REPORT_H

#include <string>

#include "filelib/platform/failure.h"

constexpr const char* could_not_open = "Could not open file";
constexpr const char* could_not_reopen = "Could not reopen file";
constexpr const char* cannot_close = "Cannot close file";
constexpr const char* could_not_read = "Could not read from file";
constexpr const char* could_not_write = "Could not write to file";
constexpr const char* could_not_seek = "Could not seek through file";

// Reports "<name>: <message>", then "<name>: <reason>" where the failure has
// a reason to give, on standard error, and ends the process with status -1.
// Standard output is flushed first, so the report follows whatever was
// printed before it; a double-clicked Windows program waits for Enter.
[[noreturn]] void report_failure(const std::string& name, const char* message, failure why);

#endif
