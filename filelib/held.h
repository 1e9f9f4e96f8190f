// A file that another program holds: a virus scanner or a backup tool for a
// moment, a running game or another program's lock for longer. The tools wait
// a few seconds for it to be let go, say so when the wait is more than a
// moment, and then report the file as in use.
#ifndef FILELIB_HELD_H
#define FILELIB_HELD_H

#include <chrono>
#include <string>

// The errno that file_error reports as "File in use by another program ...":
// no system has a word for it that tells a player what to do. It lies far
// above every system's own numbers.
constexpr int error_in_use = 0x10000;

// How long a tool has waited for one file, and what it has said about it.
struct holder_wait {
    std::chrono::milliseconds waited{0};
    bool told = false;
};

// The pause before the next try: growing, so that a scanner's moment costs
// little and a longer hold few tries. Zero once the bound has passed.
std::chrono::milliseconds next_pause(const holder_wait& wait);

// Waits before the next try at the file at path, which another program holds.
// Once the wait is longer than a moment, says on standard error, once, that
// the tool waits for it. False, with errno set to error_in_use, once the
// bound has passed: the caller then reports the file.
bool wait_for_holder(holder_wait& wait, const std::string& path);

// The system's description of the error, or the tools' own for error_in_use.
const char* reason_for(int error);

#endif
