// What the programs answer to --help and --version, as the programs under
// test word it: where the manual is differs between Windows and Linux.
#ifndef TESTS_SUPPORT_TOOL_TEXTS_H
#define TESTS_SUPPORT_TOOL_TEXTS_H

#include <string>

#include "tests/support/run_program.h"

inline std::string expected_help(const std::string& tool, const char* usage) {
    return usage +
           (windows_programs()
                ? "The manual is " + tool + ".txt, beside " + tool + ".exe.\n"
                : "The manual: man 6 " + tool + " (from a tarball: man ./" + tool + ".6).\n");
}

inline std::string expected_version(const std::string& tool) {
    return tool + " (QELD upgrade tools) " + QELD_VERSION +
           "\n"
           "Copyright (c) 2026 the QELD upgrade tools authors\n"
           "MIT License: free to use, change and pass on; no warranty.\n";
}

#endif
