// What a tool says about itself when asked, as GNU's conventions have it:
// its usage for --help (and -h, and the /? that Windows players type), its
// version for --version. Only as the first and only argument: every other
// command line is the tool's own.
#ifndef CONSOLE_TOOL_INFO_H
#define CONSOLE_TOOL_INFO_H

#include <string>

enum class tool_info_request { none, help, version };

tool_info_request tool_info_requested(int argc, const char* const argv[]);

// "<tool> (QELD upgrade tools) <version>", then the licence's copyright line
// and the licence.
std::string version_text(const char* tool);

// The usage, then where the tool's manual is on this system.
std::string help_text(const char* tool, const char* usage);

// Prints the help or the version when the command line asks for one, and
// then only: true when it did, and the tool has nothing more to do.
bool answer_tool_info_request(int argc, const char* const argv[], const char* tool,
                              const char* usage);

#endif
