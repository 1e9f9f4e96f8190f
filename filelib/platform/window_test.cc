#include "filelib/platform/platform.h"

#include <gtest/gtest.h>

namespace {

struct window_case {
    unsigned long processes;  // in the program's console, as Windows counts them
    bool input;               // standard input is the console
    bool output;              // standard output is the console
    bool window_closes;
};

TEST(window, only_a_console_of_its_own_closes_with_the_program) {
    const window_case cases[] = {
        {1, true, true, true},     // started from Explorer or a shortcut
        {2, true, true, false},    // started from cmd or PowerShell
        {3, true, true, false},    // a shell started from another
        {0, false, false, false},  // no console: pipes or files only
        {1, false, true, false},   // input redirected into a console of its own
        {1, true, false, false},   // output redirected
    };
    for (const auto& c : cases) {
        EXPECT_EQ(window_closes_with_program(c.processes, c.input, c.output), c.window_closes)
            << c.processes << " processes, input " << c.input << ", output " << c.output;
    }
}

}  // namespace
