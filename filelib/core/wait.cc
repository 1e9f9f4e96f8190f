#include "filelib/core/wait.h"

#include <algorithm>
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
// As many changes in a row as another run could make to the file while this
// one tries it (new files put in its place, leftovers cleared away): more
// means the file is not to be had.
constexpr int most_changes = 100;

constexpr const char* in_use_text =
    "File in use by another program; close that program and try again";

// A new file at path, where a run cut short may have left one under the same
// name: that one is cleared away, and one that a running save still holds
// waited for (a save takes milliseconds).
attempt_result try_create(held_attempt& attempt) {
    failure why;
    attempt.fp = create_exclusively(attempt.path, why);
    if (attempt.fp != nullptr) {
        return {};
    }
    if (why.system_error != EEXIST) {
        return {outcome::failed, why};
    }
    switch (remove_leftover(attempt.path, why)) {
        case leftover::removed:
        case leftover::gone:
            return {outcome::again, {}};
        case leftover::in_use:
            return {outcome::held, {}};
        case leftover::not_ours:
        case leftover::failed:
            break;
    }
    return {outcome::failed, why};
}

// The stream, held to be written in place. A new file that another run put
// in its place first is the one to write: it is reopened and held in turn.
// A stream on the file, reopened where one is open: its old stream is closed
// whatever happens, and one that another program's hold refused is opened
// anew.
attempt_result try_open_stream(held_attempt& attempt) {
    if (attempt.fp != nullptr) {
        return try_reopen(attempt.path, attempt.mode, attempt.fp);
    }
    return try_open(attempt.path, attempt.mode, attempt.fp);
}

// The stream, held to be written in place. A new file that another run put
// in its place first is the one to write: it is reopened, to be held at the
// next try; so is a stream whose reopen another program's hold refused.
attempt_result try_hold(held_attempt& attempt) {
    if (attempt.fp != nullptr) {
        const attempt_result held = try_to_hold(attempt.fp, attempt.path);
        if (held.result != outcome::again) {
            return held;
        }
    }
    const attempt_result reopened = try_open_stream(attempt);
    return reopened.result == outcome::done ? attempt_result{outcome::again, {}} : reopened;
}

attempt_result try_once(held_attempt& attempt) {
    switch (attempt.operation) {
        case held_operation::open:
            return try_open_stream(attempt);
        case held_operation::hold:
            return try_hold(attempt);
        case held_operation::create:
            return try_create(attempt);
        case held_operation::lock_replaced:
            return try_lock_replaced(attempt.path, attempt.lock);
        case held_operation::move_over:
            return try_move_over(attempt.source, attempt.path);
    }
    return {outcome::failed, {}};
}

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

maybe_failure retry_while_held(held_attempt& attempt) {
    holder_wait wait;
    for (int changes = 0;;) {
        const attempt_result tried = try_once(attempt);
        switch (tried.result) {
            case outcome::done:
                return std::nullopt;
            case outcome::failed:
                return tried.why;
            case outcome::again:
                if (++changes == most_changes) {
                    return failure{};
                }
                break;
            case outcome::held:
                if (!wait_for_holder(wait, attempt.path)) {
                    return failure{0, true};
                }
                break;
        }
    }
}

const char* reason_for(const failure& why) {
    return why.held ? in_use_text : std::strerror(why.system_error);
}
