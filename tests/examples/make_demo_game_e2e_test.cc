// Runs the built make_demo_game in a scratch folder: it must never harm a
// game that is already there, and must take only member counts it can store.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/run_program.h"
#include "tests/support/scratch.h"

namespace {

// The usage line that a rejected argument list prints to standard error with status 2, and that
// --help prints to standard output ahead of two more lines.
const char* const usage = "usage: make_demo_game [--force] [members]\n";

class make_demo_game_test : public scratch_test {
protected:
    // Runs the program in the scratch folder dir with these arguments and empty standard input,
    // and returns its output, error text and status.
    program_run make(const std::vector<std::string>& args) {
        return run_program(dir, program_under_test("QELD_MAKE_DEMO_GAME", MAKE_DEMO_GAME_PROGRAM),
                           args, "");
    }
    bool exists(const char* name) const { return std::filesystem::exists(file(name)); }
};

// Nine bytes that neither written file can equal (PARTY.VLK is 32 bytes, VELDARA.VLK 4648), so
// finding them unchanged shows the program never wrote that file.
const bytes precious = {'p', 'r', 'e', 'c', 'i', 'o', 'u', 's', '\n'};

TEST_F(make_demo_game_test, writes_a_game_with_the_member_count) {
    // Each argument list, paired with the count that byte 7 of PARTY.VLK must then hold: no
    // argument gives 0, and "007" reads as decimal 7.
    const std::vector<std::pair<std::vector<std::string>, int>> counts = {
        {{}, 0}, {{"255"}, 255}, {{"007"}, 7}};
    for (const auto& [args, members] : counts) {
        const program_run run = make(args);
        EXPECT_EQ(run.out, "Wrote PARTY.VLK (" + std::to_string(members) +
                               " party members) and VELDARA.VLK.\n");
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(run.status, 0);
        const bytes party = read_bytes(file("PARTY.VLK"));
        ASSERT_EQ(party.size(), 32u);
        EXPECT_EQ(party[7], members);
        EXPECT_EQ(read_bytes(file("VELDARA.VLK")).size(), 4648u);
        // Both files are removed so that the next case starts from an empty folder; otherwise it
        // would be refused for lack of --force.
        std::filesystem::remove(file("PARTY.VLK"));
        std::filesystem::remove(file("VELDARA.VLK"));
    }
}

TEST_F(make_demo_game_test, refuses_to_overwrite_a_game_file_without_force) {
    const struct {
        const char* name;
        const char* other;
    } games[] = {{"PARTY.VLK", "VELDARA.VLK"}, {"VELDARA.VLK", "PARTY.VLK"}};
    // Each game file takes its turn as the only one present; the other must stay absent, which
    // shows the check comes before either file is written.
    for (const auto& [name, other] : games) {
        write_bytes(file(name), precious);
        // The refusal is the same with or without a count, and its status 1 differs from the usage
        // error's 2.
        for (const std::vector<std::string>& args : {std::vector<std::string>{}, {"3"}}) {
            const program_run run = make(args);
            EXPECT_EQ(run.out, "");
            EXPECT_EQ(run.err, std::string("make_demo_game: ") + name +
                                   " already exists; nothing written (--force overwrites it)\n");
            EXPECT_EQ(run.status, 1);
            EXPECT_EQ(read_bytes(file(name)), precious);
            EXPECT_FALSE(exists(other));
        }
        // Removed so that the next case finds only its own file.
        std::filesystem::remove(file(name));
    }
}

TEST_F(make_demo_game_test, force_overwrites_both_files) {
    // --force is accepted before the count or after it.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--force", "3"}, {"3", "--force"}}) {
        // Both files are present before each run, so byte 7 equal to 3 and the world's full size
        // show that both were replaced.
        write_bytes(file("PARTY.VLK"), precious);
        write_bytes(file("VELDARA.VLK"), precious);
        const program_run run = make(args);
        EXPECT_EQ(run.out, "Wrote PARTY.VLK (3 party members) and VELDARA.VLK.\n");
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(read_bytes(file("PARTY.VLK")).at(7), 3);
        EXPECT_EQ(read_bytes(file("VELDARA.VLK")).size(), 4648u);
    }
}

// Anything but one count from 0 to 255 and --force is a mistake: the usage
// goes to standard error and nothing is written, nor overwritten.
TEST_F(make_demo_game_test, takes_no_count_it_cannot_store) {
    // Only the world file is present: an unchanged world and an absent PARTY.VLK show that nothing
    // was written before the arguments were rejected.
    write_bytes(file("VELDARA.VLK"), precious);
    for (const std::vector<std::string>& args : {std::vector<std::string>{"300"},
                                                 {"256"},
                                                 {"-1"},
                                                 {"+3"},
                                                 {"abc"},
                                                 {""},
                                                 {" 5"},
                                                 {"5x"},
                                                 {"0x10"},
                                                 {"1", "2"},
                                                 {"--force", "999"},
                                                 {"-f"}}) {
        const program_run run = make(args);
        // PrintToString names the failing argument list in the failure message.
        EXPECT_EQ(run.out, "") << testing::PrintToString(args);
        EXPECT_EQ(run.err, usage) << testing::PrintToString(args);
        EXPECT_EQ(run.status, 2) << testing::PrintToString(args);
        EXPECT_FALSE(exists("PARTY.VLK")) << testing::PrintToString(args);
        EXPECT_EQ(read_bytes(file("VELDARA.VLK")), precious) << testing::PrintToString(args);
    }
}

TEST_F(make_demo_game_test, help_prints_the_usage) {
    // --help prints to standard output rather than standard error, exits 0 and creates neither
    // file.
    const program_run run = make({"--help"});
    EXPECT_EQ(run.out, std::string(usage) +
                           "  members  the party's member count, 0 to 255 (default 0)\n"
                           "  --force  overwrite an existing PARTY.VLK and VELDARA.VLK\n");
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.status, 0);
    EXPECT_FALSE(exists("PARTY.VLK"));
    EXPECT_FALSE(exists("VELDARA.VLK"));
}

}  // namespace
