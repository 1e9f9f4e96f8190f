/*
 * Checks that only a single, exactly spelt argument asks for help or the version, and pins the
 * exact texts that version_text and help_text produce.
 */
#include "console/tool_info.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct request_case {
    std::vector<const char*> args;  // after the program's name
    tool_info_request want;
};

TEST(tool_info, only_a_first_and_only_argument_asks) {
    const request_case cases[] = {
        {{"--help"}, tool_info_request::help},
        {{"-h"}, tool_info_request::help},
        {{"/?"}, tool_info_request::help},
        {{"--version"}, tool_info_request::version},
        {{}, tool_info_request::none},
        {{"-d"}, tool_info_request::none},
        {{"--gen-defaults"}, tool_info_request::none},
        {{"--HELP"}, tool_info_request::none},
        {{"-?"}, tool_info_request::none},
        {{"--help", "x"}, tool_info_request::none},
        {{"-d", "--version"}, tool_info_request::none},
    };
    for (const auto& c : cases) {
        // The program's name is put first because tool_info_requested counts it in argc: the case
        // {"--help"} becomes argc 2.
        std::vector<const char*> argv = {"tool"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        // The message gives the first argument, or "(none)", and the argument count, because
        // several cases share a first argument.
        EXPECT_EQ(tool_info_requested(static_cast<int>(argv.size()), argv.data()), c.want)
            << (c.args.empty() ? "(none)" : c.args[0]) << ", " << c.args.size() << " arguments";
    }
}

TEST(tool_info, version_names_the_tool_the_release_and_the_licence) {
    EXPECT_EQ(version_text("mapreset"),
              std::string("mapreset (QELD upgrade tools) ") + QELD_VERSION +
                  "\n"
                  "Copyright (c) 2026 the QELD upgrade tools authors\n"
                  "MIT License: free to use, change and pass on; no warranty.\n");
}

TEST(tool_info, help_ends_with_where_the_manual_is) {
#ifdef _WIN32
    // help_text picks its form at compile time, so each platform checks only its own.
    EXPECT_EQ(help_text("cfgedit", "Usage: cfgedit\n"),
              "Usage: cfgedit\nThe manual is cfgedit.txt, beside cfgedit.exe.\n");
#else
    EXPECT_EQ(help_text("cfgedit", "Usage: cfgedit\n"),
              "Usage: cfgedit\nThe manual: man 6 cfgedit (from a tarball: man ./cfgedit.6).\n");
#endif
}

}  // namespace
