// Why a file operation failed, carried as a value from the call that failed
// up to the one place that reports it (report_failure): no code between the
// two has to leave errno alone.
#ifndef FILELIB_PLATFORM_FAILURE_H
#define FILELIB_PLATFORM_FAILURE_H

#include <cerrno>
#include <optional>

struct failure {
    int system_error = 0;  // the C library's errno for it; 0 where there is none to give
    bool held = false;     // another program held the file for longer than the tools wait
};

// Another program held the file for longer than the tools wait.
constexpr failure held_past_the_wait{0, true};
// A failure with no reason to give: the file kept changing under the tries.
constexpr failure no_reason{};

// What an operation that can fail gives back: nothing when it succeeded.
using maybe_failure = std::optional<failure>;

// True when the failure is that the name leads to no file. (A file held past
// the wait gives no system error.)
inline bool no_such_file(const failure& why) { return why.system_error == ENOENT; }

// The failure of the C library call that has just failed, which set errno.
inline failure failure_from_errno() { return failure{errno, false}; }

#endif
