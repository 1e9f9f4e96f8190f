#include "filelib/core/wait.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>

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

}  // namespace
