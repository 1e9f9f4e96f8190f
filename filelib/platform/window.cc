/*
 * Keeps a console window open at exit by waiting for Enter, but only when this program is the
 * console's sole process and both standard input and output are that console.
 */
#include "filelib/window.h"

#include <cstdio>

#include "filelib/platform/platform.h"

bool window_closes_with_program(unsigned long console_processes, bool input_is_console,
                                bool output_is_console) {
    return console_processes == 1 && input_is_console && output_is_console;
}

void keep_window_open() {
    const console_facts console = console_of_this_process();
    if (!window_closes_with_program(console.processes, console.input_is_console,
                                    console.output_is_console)) {
        return;
    }
    std::printf("Press Enter to close this window.");
    std::fflush(stdout);
    // Reads up to the end of the line or of input, so a closed input cannot hang the wait.
    for (int c = std::getchar(); c != EOF && c != '\n'; c = std::getchar()) {
    }
}
