#include "console/console.h"

#include <cstdio>

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

#ifdef _WIN32

bool is_console(DWORD stream) {
    DWORD mode = 0;
    return GetConsoleMode(GetStdHandle(stream), &mode) != 0;
}

bool window_would_close() {
    // Only the count is of interest; it is returned whatever the list's size.
    DWORD processes[2] = {};
    const DWORD count = GetConsoleProcessList(processes, 2);
    return window_closes_with_program(count, is_console(STD_INPUT_HANDLE),
                                      is_console(STD_OUTPUT_HANDLE));
}

#else

// A terminal outlives the programs started in it.
bool window_would_close() { return false; }

#endif

}  // namespace

bool window_closes_with_program(unsigned long console_processes, bool input_is_console,
                                bool output_is_console) {
    return console_processes == 1 && input_is_console && output_is_console;
}

void keep_window_open() {
    if (!window_would_close()) {
        return;
    }
    std::printf("Press Enter to close this window.");
    std::fflush(stdout);
    for (int c = std::getchar(); c != EOF && c != '\n'; c = std::getchar()) {
    }
}
