// The power-cut model on traces written by hand, as strace -y -xx prints
// them: the states it must find, and those it must not.
#include <gtest/gtest.h>

#include <ostream>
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

// A new file written, synced, renamed over the old one, synced again and
// the folder synced, the old file held open until then: the old name holds
// the old bytes or the new, never a mix; the new file may be left beside
// it, in any state, until the rename.
TEST(power_cut_states, a_replacement_is_whole_or_not_there) {
    const std::vector<std::string> trace = {
        R"(openat(AT_FDCWD</g>, "C.new", O_WRONLY|O_CREAT|O_EXCL, 0600) = 4</g/C.new>)",
        R"(write(4</g/C.new>, "\x01\x02", 2) = 2)",
        R"(fsync(4</g/C.new>) = 0)",
        R"(openat(AT_FDCWD</g>, "C", O_WRONLY) = 3</g/C>)",
        R"(rename("C.new", "C") = 0)",
        R"(fsync(4</g/C>) = 0)",
        R"(openat(AT_FDCWD</g>, ".", O_RDONLY|O_DIRECTORY) = 5</g>)",
        R"(fsync(5</g>) = 0)",
        R"(close(5</g>) = 0)",
        R"(close(3</g/C>(deleted)) = 0)",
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

// On FAT32 a rename leaves the entry of the name it gives with the cluster
// and size that entry had, the replaced file's, or with none (an empty file)
// on a new name; only the renamed file's own sync is sure to write its own,
// and the folder's sync keeps what is there. The replaced file, held open
// here until the process exits, then frees its clusters, and an entry that
// still points at them may read as nothing.
struct rename_case {
    const char* name;
    bool over_an_old_file;  // else onto a new name
    bool synced_after_the_rename;
    std::set<folder_contents> after_the_end;
};

void PrintTo(const rename_case& c, std::ostream* os) { *os << c.name; }

class renames_on_fat32 : public ::testing::TestWithParam<rename_case> {};

TEST_P(renames_on_fat32, are_sure_once_the_file_is_synced_after_them) {
    const rename_case& c = GetParam();
    std::vector<std::string> trace = {
        R"(openat(AT_FDCWD</g>, "C.new", O_WRONLY|O_CREAT|O_EXCL, 0600) = 4</g/C.new>)",
        R"(write(4</g/C.new>, "\x01\x02", 2) = 2)",
        R"(fsync(4</g/C.new>) = 0)",
    };
    if (c.over_an_old_file) {
        trace.emplace_back(R"(openat(AT_FDCWD</g>, "C", O_WRONLY) = 3</g/C>)");
    }
    trace.emplace_back(R"(rename("C.new", "C") = 0)");
    if (c.synced_after_the_rename) {
        trace.emplace_back(R"(fsync(4</g/C>) = 0)");
    }
    trace.insert(trace.end(), {R"(openat(AT_FDCWD</g>, ".", O_RDONLY|O_DIRECTORY) = 5</g>)",
                               R"(fsync(5</g>) = 0)", R"(close(5</g>) = 0)",
                               R"(close(4</g/C>) = 0)", R"(exit_group(0) = ?)"});
    const folder_contents before =
        c.over_an_old_file ? folder_contents{{"C", {9}}} : folder_contents{};
    const power_cut_states states = states_after_power_cut(trace, folder, before);
    EXPECT_TRUE(states.unmodelled.empty());
    EXPECT_EQ(states.after_the_end, c.after_the_end);
}

const folder_contents old_bytes = {{"C", {9}}};
const folder_contents new_bytes = {{"C", {1, 2}}};
const folder_contents empty = {{"C", {}}};

// Unsynced, the entry may also have been written whole by the kernel's
// writeback: the new bytes stay among the states.
INSTANTIATE_TEST_SUITE_P(
    power_cut_states, renames_on_fat32,
    ::testing::Values(rename_case{"over_an_old_file", true, false, {old_bytes, empty, new_bytes}},
                      rename_case{"over_an_old_file_then_synced", true, true, {new_bytes}},
                      rename_case{"onto_a_new_name", false, false, {empty, new_bytes}},
                      rename_case{"onto_a_new_name_then_synced", false, true, {new_bytes}}),
    [](const ::testing::TestParamInfo<rename_case>& info) { return info.param.name; });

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
