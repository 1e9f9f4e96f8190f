// A file that another program holds: a virus scanner or a backup tool for a
// moment, a running game or another program's lock for longer. The tools wait
// a few seconds for it to be let go, say so when the wait is more than a
// moment, and then report the file as in use. This is the one place that
// waits: every open, creation, hold, lock and rename that another program
// can stand in the way of is tried through retry_while_held, each try written
// beside its caller.
#ifndef FILELIB_CORE_WAIT_H
#define FILELIB_CORE_WAIT_H

#include <chrono>
#include <functional>
#include <string>

#include "filelib/platform/failure.h"
#include "filelib/platform/platform.h"

// How long a tool has waited for one file, and what it has said about it.
struct holder_wait {
    std::chrono::milliseconds waited{0};
    bool told = false;
};

// The pause before the next try: growing, so that a scanner's moment costs
// little and a longer hold few tries. Zero once the bound has passed.
std::chrono::milliseconds next_pause(const holder_wait& wait);

// As many changes in a row as another run could make to a file while this
// one tries it (new files put in its place, leftovers cleared away, a new
// file taken before it was held): more means the file is not to be had.
constexpr int most_changes = 100;

// Makes the try, and again while another program holds the file at path
// (with growing pauses, for a few seconds, saying once on standard error
// that the tool waits) and at once while it changes under the try (up to
// most_changes times). Past the wait the failure is held_past_the_wait; past
// the changes, no_reason. A function parameter rather than a loop at each
// caller: the tries differ in what they work on, and each caller's try is
// one expression beside it.
maybe_failure retry_while_held(const std::string& path,
                               const std::function<attempt_result()>& try_once);

// The report's words for a failure: the system's description, or the tools'
// own for a file held past the wait.
const char* reason_for(const failure& why);

#endif
