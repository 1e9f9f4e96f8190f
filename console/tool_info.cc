/*
 * Recognises a request for help or the version on the command line and prints the matching text on
 * standard output. tool_info_requested looks only when there is exactly one argument and compares
 * it case-sensitively, so "--HELP" or "--help x" are left to the tool. When
 * answer_tool_info_request returns true, the tool has nothing more to do.
 */
#include "console/tool_info.h"

#include <cstdio>
#include <cstring>

tool_info_request tool_info_requested(int argc, const char* const argv[]) {
    if (argc != 2) {
        return tool_info_request::none;
    }
    const char* const argument = argv[1];
    for (const char* help : {"--help", "-h", "/?"}) {
        if (std::strcmp(argument, help) == 0) {
            return tool_info_request::help;
        }
    }
    return std::strcmp(argument, "--version") == 0 ? tool_info_request::version
                                                   : tool_info_request::none;
}

std::string version_text(const char* tool) {
    // QELD_VERSION and QELD_COPYRIGHT are appended to a std::string, so the build must define both
    // as strings.
    return std::string(tool) + " (QELD upgrade tools) " + QELD_VERSION + "\n" + QELD_COPYRIGHT +
           "\n"
           "MIT License: free to use, change and pass on; no warranty.\n";
}

std::string help_text(const char* tool, const char* usage) {
#ifdef _WIN32
    // On Windows the manual is a text file beside the program; elsewhere it is a section-6 page,
    // or read from the unpacked archive.
    const std::string manual =
        std::string("The manual is ") + tool + ".txt, beside " + tool + ".exe.\n";
#else
    const std::string manual =
        std::string("The manual: man 6 ") + tool + " (from a tarball: man ./" + tool + ".6).\n";
#endif
    return std::string(usage) + manual;
}

bool answer_tool_info_request(int argc, const char* const argv[], const char* tool,
                              const char* usage) {
    // The none case leaves the switch and returns false, so the tool goes on with its own
    // arguments.
    switch (tool_info_requested(argc, argv)) {
        case tool_info_request::help:
            std::fputs(help_text(tool, usage).c_str(), stdout);
            return true;
        case tool_info_request::version:
            std::fputs(version_text(tool).c_str(), stdout);
            return true;
        case tool_info_request::none:
            break;
    }
    return false;
}
