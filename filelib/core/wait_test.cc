#include "filelib/core/wait.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace {

using std::chrono::milliseconds;

// The pauses a wait makes, walked through without sleeping them: short at
// first for a scanner's moment, never long enough to keep a player waiting
// much past a holder's end, and over after a few seconds.
TEST(holder_wait, pauses_grow_and_end_after_a_few_seconds) {
    holder_wait wait;
    milliseconds longest{0};
    int pauses = 0;
    for (milliseconds pause = next_pause(wait); pause != milliseconds{0};
         pause = next_pause(wait)) {
        if (pauses == 0) {
            EXPECT_LE(pause, milliseconds{10});
        }
        EXPECT_GE(pause, longest) << "after " << wait.waited.count() << " ms";
        longest = pause;
        wait.waited += pause;
        ++pauses;
        ASSERT_LT(pauses, 1000) << "the wait never ends";
    }
    EXPECT_GE(wait.waited, milliseconds{3000});
    EXPECT_LE(wait.waited, milliseconds{10000});
    EXPECT_LE(longest, milliseconds{1000});
    // A 200 ms hold costs a few tries, not one long pause.
    EXPECT_GE(pauses, 8);
}

// Once the wait is over, the report's reason is the tools' own.
TEST(holder_wait, once_over_the_file_is_reported_in_use) {
    EXPECT_EQ(std::string(reason_for(failure{0, true})),
              "File in use by another program; close that program and try again");
    EXPECT_EQ(std::string(reason_for(failure{ENOENT})), std::strerror(ENOENT));
}

// A try that gives the answers it is told, in turn, then its last one for
// ever. Past a bound that no wait should reach it fails the test, and the
// wait with it, rather than let a wait that never gives up hang.
struct told_try {
    std::vector<attempt_result> answers;
    int calls = 0;
};

constexpr int tries_no_wait_reaches = 2 * most_changes;
constexpr failure runaway{EDOM};

maybe_failure wait_on(told_try& told) {
    return retry_while_held("FILE", [&told] {
        const std::size_t next =
            std::min(static_cast<std::size_t>(told.calls), told.answers.size() - 1);
        if (++told.calls > tries_no_wait_reaches) {
            ADD_FAILURE() << "the wait never gives up";
            return attempt_result{outcome::failed, runaway};
        }
        return told.answers[next];
    });
}

bool same_failure(const maybe_failure& a, const maybe_failure& b) {
    return a.has_value() == b.has_value() &&
           (!a || (a->system_error == b->system_error && a->held == b->held));
}

constexpr attempt_result done{};
constexpr attempt_result held{outcome::held, {}};
constexpr attempt_result again{outcome::again, {}};
constexpr attempt_result not_there{outcome::failed, failure{ENOENT}};

// What each run of answers comes to, and after how many tries: a failure
// ends the tries at once, a holder is waited for, a change is tried again at
// once, and each up to its bound.
TEST(retry_while_held, ends_as_its_tries_tell_and_within_its_bounds) {
    struct case_ {
        const char* name;
        std::vector<attempt_result> answers;
        maybe_failure result;
        int calls;            // -1: as many as a whole wait's pauses allow
        milliseconds paused;  // at least
    };
    // Laid out by hand, as a table reads best: clang-format would spread it.
    // clang-format off
    const case_ cases[] = {
        {"done at once",            {done},               std::nullopt,       1,            {}},
        {"failed at once",          {not_there, done},    failure{ENOENT},    1,            {}},
        {"changed, then done",      {again, again, done}, std::nullopt,       3,            {}},
        {"held, then done",         {held, held, done},   std::nullopt,       3,            milliseconds{30}},
        {"held, then failed",       {held, not_there},    failure{ENOENT},    2,            milliseconds{10}},
        {"changed past the bound",  {again},              no_reason,          most_changes, {}},
        {"changed, then held past", {again, again, held}, held_past_the_wait, -1,           milliseconds{3000}},
    };
    // clang-format on
    for (const case_& c : cases) {
        told_try told{c.answers};
        ::testing::internal::CaptureStderr();
        const auto start = std::chrono::steady_clock::now();
        const maybe_failure result = wait_on(told);
        const auto paused = std::chrono::steady_clock::now() - start;
        const std::string said = ::testing::internal::GetCapturedStderr();
        EXPECT_GE(paused, c.paused) << c.name;
        EXPECT_TRUE(same_failure(result, c.result)) << c.name;
        if (c.calls >= 0) {
            EXPECT_EQ(told.calls, c.calls) << c.name;
            EXPECT_EQ(said, "") << c.name;
        } else {
            // The pauses of a whole wait, and the note said once.
            EXPECT_GE(told.calls, 8) << c.name;
            EXPECT_EQ(said, "FILE: Waiting for another program to let go of the file\n") << c.name;
        }
    }
}

}  // namespace
