#include "filelib/core/report.h"

#include <cstdio>
#include <cstdlib>

#include "filelib/core/wait.h"
#include "filelib/window.h"

void report_failure(const std::string& name, const char* message, failure why) {
    // A trace or menu still in the output buffer happened before the failure:
    // in a log that holds both streams it must come before the report.
    std::fflush(stdout);
    std::fprintf(stderr, "%s: %s\n", name.c_str(), message);
    if (why.held || why.system_error != 0) {
        std::fprintf(stderr, "%s: %s\n", name.c_str(), reason_for(why));
    }
    keep_window_open();
    std::exit(-1);
}
