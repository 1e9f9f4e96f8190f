#include "filelib/core/wait.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <thread>

namespace {

using std::chrono::milliseconds;

constexpr milliseconds first_pause{10};
constexpr milliseconds longest_pause{500};
// Long enough for a scanner, a backup tool or another save to let go; short
// enough that a player who waits at a held file is told why before long.
constexpr milliseconds most_waited{5000};
// A scanner lets go within this; a longer wait is one the player should hear of.
constexpr milliseconds a_moment{1000};

constexpr const char* in_use_text =
    "File in use by another program; close that program and try again";

// Waits before the next try. Once the wait is longer than a moment, says on
// standard error, once, that the tool waits for the file. False once the
// bound has passed.
bool wait_for_holder(holder_wait& wait, const std::string& path) {
    const milliseconds pause = next_pause(wait);
    if (pause == milliseconds{0}) {
        return false;
    }
    if (!wait.told && wait.waited >= a_moment) {
        wait.told = true;
        // After whatever the tool printed before, as a report would be.
        std::fflush(stdout);
        std::fprintf(stderr, "%s: Waiting for another program to let go of the file\n",
                     path.c_str());
    }
    std::this_thread::sleep_for(pause);
    wait.waited += pause;
    return true;
}

}  // namespace

milliseconds next_pause(const holder_wait& wait) {
    if (wait.waited >= most_waited) {
        return milliseconds{0};
    }
    // Doubling from the first pause (10, 20, 40 ... milliseconds) for as
    // long as the pauses so far add up to no more than was waited.
    milliseconds pause = first_pause;
    milliseconds before{0};
    while (before + pause <= wait.waited && pause < longest_pause) {
        before += pause;
        pause *= 2;
    }
    return std::min(pause, longest_pause);
}

maybe_failure retry_while_held(const std::string& path,
                               const std::function<attempt_result()>& try_once) {
    holder_wait wait;
    for (int changes = 0;;) {
        const attempt_result tried = try_once();
        if (tried.result == outcome::done) {
            return std::nullopt;
        }
        if (tried.result == outcome::failed) {
            return tried.why;
        }
        if (tried.result == outcome::again && ++changes == most_changes) {
            return no_reason;
        }
        if (tried.result == outcome::held && !wait_for_holder(wait, path)) {
            return held_past_the_wait;
        }
    }
}

const char* reason_for(const failure& why) {
    return why.held ? in_use_text : std::strerror(why.system_error);
}
