// The power-cut model on traces written by hand, as strace -y -xx prints
// them: the states it must find, and those it must not.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "tests/faults/power_cut_states.h"

namespace {

const std::string folder = "/g";

// A write within one sector grows a file: its new length may reach the
// device without its bytes, and its bytes without their length.
TEST(power_cut_states, a_growing_write_may_leave_its_length_or_its_bytes_alone) {
    const std::vector<std::string> trace = {
        R"(openat(AT_FDCWD</g>, "QELD.CFG", O_RDWR) = 3</g/QELD.CFG>)",
        R"(write(3</g/QELD.CFG>, "\x00\x00\x00\x03\x01\x01", 6) = 6)",
        R"(fsync(3</g/QELD.CFG>) = 0)",
        R"(close(3</g/QELD.CFG>) = 0)",
        R"(exit_group(0)                           = ?)",
    };
    const power_cut_states states =
        states_after_power_cut(trace, folder, {{"QELD.CFG", {0, 1, 0}}});
    EXPECT_TRUE(states.unmodelled.empty());
    const std::set<folder_contents> expected = {
        {{"QELD.CFG", {0, 1, 0}}},           // nothing
        {{"QELD.CFG", {0, 1, 0, 0, 0, 0}}},  // the length alone
        {{"QELD.CFG", {0, 0, 0}}},           // the bytes alone
        {{"QELD.CFG", {0, 0, 0, 3, 1, 1}}},  // both
    };
    EXPECT_EQ(states.any_instant, expected);
    const folder_contents saved = {{"QELD.CFG", {0, 0, 0, 3, 1, 1}}};
    EXPECT_EQ(states.after_the_end, std::set<folder_contents>{saved});
    EXPECT_EQ(states.left, saved);
}

// Each sector written since the last sync may or may not be on the device,
// whatever the order of the writes; a sync fixes what came before it.
TEST(power_cut_states, sectors_reach_the_device_in_any_order_until_a_sync) {
    const std::vector<std::string> trace = {
        R"(openat(AT_FDCWD</g>, "W", O_RDWR) = 3</g/W>)",
        R"(lseek(3</g/W>, 10, SEEK_SET) = 10)",
        R"(write(3</g/W>, "\x01", 1) = 1)",
        R"(lseek(3</g/W>, 600, SEEK_SET) = 600)",
        R"(write(3</g/W>, "\x02", 1) = 1)",
        R"(fsync(3</g/W>) = 0)",
        R"(lseek(3</g/W>, 1030, SEEK_SET) = 1030)",
        R"(write(3</g/W>, "\x03", 1) = 1)",
        R"(fsync(3</g/W>) = 0)",
    };
    const bytes old(1100, 0);
    const power_cut_states states = states_after_power_cut(trace, folder, {{"W", old}});
    EXPECT_TRUE(states.unmodelled.empty());
    const auto with = [&](std::vector<std::size_t> offsets) {
        bytes world = old;
        for (const std::size_t offset : offsets) {
            world[offset] = offset == 10 ? 1 : offset == 600 ? 2 : 3;
        }
        return folder_contents{{"W", world}};
    };
    const std::set<folder_contents> expected = {with({}), with({10}), with({600}), with({10, 600}),
                                                with({10, 600, 1030})};
    EXPECT_EQ(states.any_instant, expected);
}

// A new file written, synced, renamed over the old one and the folder
// synced: the old name holds the old bytes or the new, never a mix; the new
// file may be left beside it, in any state, until the rename.
TEST(power_cut_states, a_replacement_is_whole_or_not_there) {
    const std::vector<std::string> trace = {
        R"(openat(AT_FDCWD</g>, "C.new", O_WRONLY|O_CREAT|O_EXCL, 0600) = 4</g/C.new>)",
        R"(write(4</g/C.new>, "\x01\x02", 2) = 2)",
        R"(fsync(4</g/C.new>) = 0)",
        R"(rename("C.new", "C") = 0)",
        R"(openat(AT_FDCWD</g>, ".", O_RDONLY|O_DIRECTORY) = 5</g>)",
        R"(fsync(5</g>) = 0)",
        R"(close(5</g>) = 0)",
        R"(close(4</g/C>) = 0)",
    };
    const bytes old = {9};
    const power_cut_states states = states_after_power_cut(trace, folder, {{"C", old}});
    EXPECT_TRUE(states.unmodelled.empty());
    const std::set<folder_contents> expected = {
        {{"C", old}},
        {{"C", old}, {"C.new", {}}},
        {{"C", old}, {"C.new", {0, 0}}},
        {{"C", old}, {"C.new", {1, 2}}},
        {{"C", {1, 2}}},
    };
    EXPECT_EQ(states.any_instant, expected);
    const folder_contents replaced = {{"C", {1, 2}}};
    EXPECT_EQ(states.after_the_end, std::set<folder_contents>{replaced});
}

// What the model cannot follow is said, not guessed.
TEST(power_cut_states, calls_it_cannot_follow_are_named) {
    const std::vector<std::string> trace = {
        R"(openat(AT_FDCWD</g>, "W", O_RDWR) = 3</g/W>)",
        R"(mmap(NULL, 4096, PROT_READ|PROT_WRITE, MAP_SHARED, 3</g/W>, 0) = 0x7f0000000000)",
        R"(openat(AT_FDCWD</g>, "N", O_RDWR) = 4</g/N>)",
    };
    const power_cut_states states = states_after_power_cut(trace, folder, {{"W", {1}}});
    EXPECT_EQ(states.unmodelled.size(), 2u);
}

}  // namespace
