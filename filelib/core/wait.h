// A file that another program holds: a virus scanner or a backup tool for a
// moment, a running game or another program's lock for longer. The tools wait
// a few seconds for it to be let go, say so when the wait is more than a
// moment, and then report the file as in use. This is the one place that
// waits: every open, creation, hold, lock and rename that another program
// can stand in the way of is made through retry_while_held.
#ifndef FILELIB_CORE_WAIT_H
#define FILELIB_CORE_WAIT_H

#include <chrono>
#include <cstdio>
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

// What is to be made of a file that another program may hold.
enum class held_operation {
    open,           // a stream on path, with mode (a stream in fp is reopened)
    hold,           // the stream fp on path, to write it in place (reopened with mode)
    create,         // a new file at path, clearing away what a run cut short left
    lock_replaced,  // the lock of the file at path, which a new file replaces
    move_over,      // the new file source, renamed over path
};

// One operation and what it works on and gives. The fields an operation does
// not name stay as they are.
struct held_attempt {
    held_operation operation = held_operation::open;
    std::string path;         // the file in the way, named when the wait is told
    const char* mode = "rb";  // open
    std::FILE* fp = nullptr;  // open, create: the stream made; hold: the stream held
    std::string source;       // move_over
    replaced_lock lock;       // lock_replaced: the lock taken, if any
};

// Makes the operation, trying it again while another program holds the file
// (with growing pauses, for a few seconds) and at once while it changes under
// the try (a bounded number of times). Past the wait, the failure is held;
// past the tries, it is a failure with no reason to give.
maybe_failure retry_while_held(held_attempt& attempt);

// The report's words for a failure: the system's description, or the tools'
// own for a file held past the wait.
const char* reason_for(const failure& why);

#endif
