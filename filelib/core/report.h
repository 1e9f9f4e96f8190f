// The one place where a failure becomes the report that ends the process.
#ifndef FILELIB_CORE_REPORT_H
#define FILELIB_CORE_REPORT_H

#include <string>

#include "filelib/platform/failure.h"

// Reports "<name>: <message>", then "<name>: <reason>" where the failure has
// a reason to give, on standard error, and ends the process with status -1.
// Standard output is flushed first, so the report follows whatever was
// printed before it; a double-clicked Windows program waits for Enter.
[[noreturn]] void report_failure(const std::string& name, const char* message, failure why);

#endif
