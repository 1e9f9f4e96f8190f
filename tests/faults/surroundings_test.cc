// Runs the built tools in surroundings that a launcher, a script or a second
// player can give them: standard streams closed, a reader that leaves, two
// saves at once. None of them may let output land in a game file, end a run
// part-way, or let a run end 0 without its settings in QELD.CFG. Runs on the
// Windows programs too, under Wine (windows-e2e).
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/run_program.h"
#include "tests/support/scratch.h"

namespace {

const std::string cfgedit = program_under_test("QELD_CFGEDIT", CFGEDIT_PROGRAM);
const std::string mapreset = program_under_test("QELD_MAPRESET", MAPRESET_PROGRAM);

struct job {
    const char* name;
    const std::string* program;
    std::vector<std::string> args;
    std::string input;
    folder_contents before;
};

void PrintTo(const job& j, std::ostream* out) { *out << j.name; }

// A world whose trace fills many output buffers: a transport on every
// eighth tile, and no monster.
bytes world_with_many_transports() {
    bytes world(4648, 0x01);
    for (std::size_t offset = 0; offset < 4096; offset += 8) {
        world[offset] = offset % 16 == 0 ? 0x28 : 0x2C;
    }
    for (std::size_t slot = 0; slot < 32; ++slot) {
        world[4544 + slot] = 0xFF;
        world[4576 + slot] = 0xFF;
    }
    return world;
}

const bytes dispersed_party(32, 0);
const bytes stored_settings = {0, 0, 1, 0, 1, 1};

const std::vector<job> jobs = {
    {"reset_with_a_long_trace",
     &mapreset,
     {"-d"},
     "",
     {{"PARTY.VLK", dispersed_party}, {"VELDARA.VLK", world_with_many_transports()}}},
    {"reset_without_a_world", &mapreset, {}, "", {{"PARTY.VLK", dispersed_party}}},
    {"edit_and_save", &cfgedit, {}, "3\n7\n", {{"QELD.CFG", stored_settings}}},
    {"defaults", &cfgedit, {"--gen-defaults"}, "", {}},
};

std::string name_of(const std::vector<int>& streams) {
    const char* const names[] = {"input", "output", "errors"};
    std::string name;
    for (const int stream : streams) {
        name += std::string(name.empty() ? "" : "_") + names[stream];
    }
    return name;
}

class surroundings : public scratch_test, public ::testing::WithParamInterface<job> {
protected:
    program_run run_in_fresh_folder(const std::string& input, const run_options& options = {}) {
        const job& j = GetParam();
        std::filesystem::remove_all(game());
        std::filesystem::create_directories(game());
        fill_folder(game(), j.before);
        return run_program(game(), *j.program, j.args, input, options);
    }

    std::filesystem::path game() const { return dir / "game"; }
};

// A closed stream is as good as /dev/null: a game file opened later must not
// take its place and receive what is printed there.
TEST_P(surroundings, a_closed_stream_is_the_null_device) {
    const job& j = GetParam();
    for (const std::vector<int>& closed :
         {std::vector<int>{0}, std::vector<int>{1}, std::vector<int>{2},
          std::vector<int>{0, 1, 2}}) {
        SCOPED_TRACE("closed: " + name_of(closed));
        if (closed.size() == 3 && windows_programs()) {
            // Wine then starts no console program at all (cmd.exe neither):
            // it hangs before the program's first instruction.
            continue;
        }
        // With its input closed, the program reads what /dev/null gives: nothing.
        const program_run expected = run_in_fresh_folder(closed.front() == 0 ? "" : j.input);
        const folder_contents expected_files = read_folder(game());
        run_options options;
        options.closed_streams = closed;
        const program_run run = run_in_fresh_folder(j.input, options);
        EXPECT_EQ(run.status, expected.status);
        EXPECT_EQ(read_folder(game()), expected_files);
        const auto is_closed = [&](int stream) {
            return std::find(closed.begin(), closed.end(), stream) != closed.end();
        };
        EXPECT_EQ(run.out, is_closed(1) ? "" : expected.out);
        EXPECT_EQ(run.err, is_closed(2) ? "" : expected.err);
    }
}

// Output nobody reads is lost; the work and its status are a full run's.
TEST_P(surroundings, a_reader_that_left_costs_only_the_output) {
    const job& j = GetParam();
    const program_run expected = run_in_fresh_folder(j.input);
    const folder_contents expected_files = read_folder(game());
    run_options options;
    options.output_reader_gone = true;
    const program_run run = run_in_fresh_folder(j.input, options);
    EXPECT_EQ(run.status, expected.status);
    EXPECT_EQ(run.err, expected.err);
    EXPECT_EQ(read_folder(game()), expected_files);
}

INSTANTIATE_TEST_SUITE_P(jobs, surroundings, ::testing::ValuesIn(jobs),
                         [](const ::testing::TestParamInfo<job>& info) { return info.param.name; });

using two_saves = scratch_test;

// Two players (or a player and a script) save at once, time and again: each
// run ends 0, and QELD.CFG then holds one run's six bytes whole, with nothing
// left beside it.
TEST_F(two_saves, at_once_never_defeat_each_other) {
    const bytes edited = {1, 1, 1, 3, 1, 1};  // the defaults, autosave switched on
    const bytes defaults = {1, 0, 1, 3, 1, 1};
    const int rounds = under_launcher() ? 4 : 60;
    for (const folder_contents& before :
         {folder_contents{}, folder_contents{{"QELD.CFG", {1, 0, 1, 3, 1, 1}}}}) {
        for (int round = 0; round < rounds; ++round) {
            SCOPED_TRACE((before.empty() ? "no QELD.CFG, round " : "a QELD.CFG, round ") +
                         std::to_string(round));
            std::filesystem::remove_all(dir / "game");
            std::filesystem::create_directories(dir / "game");
            fill_folder(dir / "game", before);
            const std::vector<program_run> runs = run_programs_together(
                dir / "game", {{cfgedit, {}, "3\n7\n", {}}, {cfgedit, {"--gen-defaults"}, "", {}}});
            for (const program_run& run : runs) {
                EXPECT_EQ(run.status, 0) << run.err;
                EXPECT_EQ(run.err, "");
            }
            const folder_contents after = read_folder(dir / "game");
            ASSERT_EQ(after.size(), 1u) << "a file beside QELD.CFG: " << after.rbegin()->first;
            const bytes& saved = after.begin()->second;
            EXPECT_TRUE(after.begin()->first == "QELD.CFG" && (saved == edited || saved == defaults));
        }
    }
}

}  // namespace
