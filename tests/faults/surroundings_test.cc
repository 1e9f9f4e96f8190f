// Runs the built tools in surroundings that a launcher, a script, a second
// player or a player's own machine can give them: standard streams closed, a
// reader that leaves, two saves at once, files and folders the player may not
// write or read, files that other programs hold, a file-size limit, a
// QELD.CFG that is a named pipe, a socket or a device, a card's FAT file
// system through FUSE. None of them may let output land in a game
// file, end a run part-way, let a run end 0 without its settings in
// QELD.CFG, leave QELD.CFG part old, part new, or write where the player may
// not. Runs on the Windows programs too, under Wine (windows-x86_64-e2e).
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/e2e_case.h"
#include "tests/support/run_program.h"
#include "tests/support/scratch.h"

namespace {

const std::string cfgedit = program_under_test("QELD_CFGEDIT", CFGEDIT_PROGRAM);
const std::string mapreset = program_under_test("QELD_MAPRESET", MAPRESET_PROGRAM);
const std::string hold_file = program_under_test("QELD_HOLD_FILE", HOLD_FILE_PROGRAM);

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
    // Laid out by hand, as it reads best: clang-format would pack or spread it.
    // clang-format off
    for (const std::vector<int>& closed :
         {std::vector<int>{0}, std::vector<int>{1}, std::vector<int>{2},
          std::vector<int>{0, 1, 2}}) {
        // clang-format on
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
            EXPECT_TRUE(after.begin()->first == "QELD.CFG" &&
                        (saved == edited || saved == defaults));
        }
    }
}

namespace fs = std::filesystem;

constexpr auto read_only = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
constexpr auto listable_folder = fs::perms::owner_all | fs::perms::group_read |
                                 fs::perms::group_exec | fs::perms::others_read |
                                 fs::perms::others_exec;
constexpr auto unwritable_folder = listable_folder & ~fs::perms::owner_write;
constexpr auto unlistable_folder = fs::perms::owner_write | fs::perms::owner_exec |
                                   fs::perms::group_write | fs::perms::group_exec |
                                   fs::perms::others_write | fs::perms::others_exec;

// What a player may not do to a file or a folder, root may do all the same.
bool permissions_bind() { return ::geteuid() != 0; }

const char* const needs_a_player = "needs an ordinary user: root may write any file";

// What a permission case adds: the tool, and the modes its files and its
// folder are given once made.
struct permission_extras {
    const std::string* program;
    std::vector<std::pair<std::string, fs::perms>> file_modes;
    fs::perms folder_mode;
};

using permission_case = e2e_case<permission_extras>;

bytes dispersed_party_of(std::uint8_t filler) {
    bytes party(32, filler);
    party[7] = 0;
    return party;
}

const bytes stored_with_autosave = {0, 1, 1, 0, 1, 1};
const bytes defaults_saved = {1, 0, 1, 3, 1, 1};
const bytes too_long_settings(8, 0);
const bytes short_settings = {0, 1, 0};

// A game folder that holds QELD.CFG alone.
folder_contents settings(const bytes& content) { return {{"QELD.CFG", content}}; }

const folder_contents reset_game = {{"PARTY.VLK", dispersed_party_of(9)},
                                    {"VELDARA.VLK", world_with_many_transports()}};

// What the tools print on standard output is left to the other tests: here
// it is the report, the status and the files.
// Laid out by hand, as it reads best: clang-format would pack or spread it.
// clang-format off
const std::vector<permission_case> permission_cases = {
    {"read_only_settings_saved_from_the_menu", settings(stored_settings), {}, "3\n7\n",
     std::nullopt, "QELD.CFG: Could not reopen file\nQELD.CFG: Permission denied\n", 255,
     settings(stored_settings), {&cfgedit, {{"QELD.CFG", read_only}}, listable_folder}},
    // A short one, which a save replaces whole, is refused all the same.
    {"read_only_short_settings_saved_from_the_menu", settings(short_settings), {}, "3\n7\n",
     std::nullopt, "QELD.CFG: Could not reopen file\nQELD.CFG: Permission denied\n", 255,
     settings(short_settings), {&cfgedit, {{"QELD.CFG", read_only}}, listable_folder}},
    {"read_only_settings_given_the_defaults", settings(stored_settings), {"--gen-defaults"}, "",
     std::nullopt, "QELD.CFG: Could not open file\nQELD.CFG: Permission denied\n", 255,
     settings(stored_settings), {&cfgedit, {{"QELD.CFG", read_only}}, listable_folder}},
    {"read_only_party_file", reset_game, {}, "",
     std::nullopt, "PARTY.VLK: Could not open file\nPARTY.VLK: Permission denied\n", 255,
     reset_game, {&mapreset, {{"PARTY.VLK", read_only}}, listable_folder}},
    {"read_only_world_file", reset_game, {}, "",
     std::nullopt, "VELDARA.VLK: Could not open file\nVELDARA.VLK: Permission denied\n", 255,
     folder_contents{{"PARTY.VLK", dispersed_party}, {"VELDARA.VLK", world_with_many_transports()}},
     {&mapreset, {{"VELDARA.VLK", read_only}}, listable_folder}},
    // A folder the player may not write in still lets a loaded file be saved
    // in place; a new file cannot be made there, and the old one stays.
    {"unwritable_folder_save_in_place", settings(stored_settings), {}, "3\n7\n",
     std::nullopt, "", 0, settings(stored_with_autosave), {&cfgedit, {}, unwritable_folder}},
    {"unwritable_folder_new_file", {}, {"--gen-defaults"}, "", std::nullopt,
     "QELD.CFG.cfgedit-new: Could not open file\nQELD.CFG.cfgedit-new: Permission denied\n", 255,
     folder_contents{}, {&cfgedit, {}, unwritable_folder}},
    {"unwritable_folder_short_file", settings(short_settings), {}, "3\n7\n", std::nullopt,
     "QELD.CFG.cfgedit-new: Could not open file\nQELD.CFG.cfgedit-new: Permission denied\n", 255,
     settings(short_settings), {&cfgedit, {}, unwritable_folder}},
    {"unwritable_folder_file_too_long", settings(too_long_settings), {"--gen-defaults"}, "",
     std::nullopt,
     "QELD.CFG.cfgedit-new: Could not open file\nQELD.CFG.cfgedit-new: Permission denied\n", 255,
     settings(too_long_settings), {&cfgedit, {}, unwritable_folder}},
    // One that may be written but not read: the names are found as they are,
    // and a new file is made all the same.
    {"unlistable_folder_new_file", {}, {"--gen-defaults"}, "", std::nullopt, "", 0,
     settings(defaults_saved), {&cfgedit, {}, unlistable_folder}},
    {"unlistable_folder_file_too_long", settings(too_long_settings), {"--gen-defaults"}, "",
     std::nullopt, "", 0, settings(defaults_saved), {&cfgedit, {}, unlistable_folder}},
};
// clang-format on

class player_permissions : public scratch_test,
                           public ::testing::WithParamInterface<permission_case> {};

TEST_P(player_permissions, are_kept_and_reported) {
    if (!permissions_bind()) {
        GTEST_SKIP() << needs_a_player;
    }
    const permission_case& c = GetParam();
    if (windows_programs() && c.extras.folder_mode == unlistable_folder) {
        GTEST_SKIP() << "Wine cannot start a program in a folder it may not read: it starts "
                        "it in C:\\ instead";
    }
    const fs::path game = dir / "game";
    fs::create_directories(game);
    fill_folder(game, c.before);
    for (const auto& [name, mode] : c.extras.file_modes) {
        fs::permissions(game / name, mode);
    }
    fs::permissions(game, c.extras.folder_mode);
    const program_run run = run_program(game, *c.extras.program, c.args, c.input);
    fs::permissions(game, listable_folder);
    expect_outcome(c, run, game);
    for (const auto& [name, mode] : c.extras.file_modes) {
        EXPECT_EQ(fs::status(game / name).permissions(), mode) << name;
    }
}

INSTANTIATE_TEST_SUITE_P(cases, player_permissions, ::testing::ValuesIn(permission_cases),
                         [](const ::testing::TestParamInfo<permission_case>& info) {
                             return info.param.name;
                         });

using new_files = scratch_test;

// A new QELD.CFG gets what any new file gets: read and write as the umask
// allows.
TEST_F(new_files, get_the_modes_the_umask_allows) {
    const mode_t umask_now = ::umask(0);
    ::umask(umask_now);
    const program_run run = run_program(dir, cfgedit, {"--gen-defaults"}, "");
    ASSERT_EQ(run.status, 0) << run.err;
    const auto expected = static_cast<fs::perms>(0666 & ~umask_now);
    EXPECT_EQ(fs::status(dir / "QELD.CFG").permissions(), expected);
}

// A program that holds a game file: a virus scanner for a moment, a running
// game or another program's lock for longer (tests/support/hold_file.cc).
struct held_extras {
    const std::string* program;
    const char* holder;  // "scanner" or "game", as hold_file takes them
    std::string held;    // the file it holds
    std::string when;    // held once this file appears; "-": before the tool starts
    int milliseconds;    // held for this long; 0: until the tool has ended
    int rounds;          // a hold that races with the tool is tried more than once
    bool windows_only;   // POSIX programs open a file whatever another program does
};

using held_case = e2e_case<held_extras>;

const bytes seven_bytes = {1, 0, 1, 3, 1, 1, 0};
const std::string in_use = "File in use by another program; close that program and try again";

std::string waited_for(const std::string& file) {
    return file + ": Waiting for another program to let go of the file\n";
}

std::string reported_in_use(const std::string& file, const std::string& message) {
    return waited_for(file) + file + ": " + message + "\n" + file + ": " + in_use + "\n";
}

const folder_contents new_file_left_behind = {{"QELD.CFG.cfgedit-new", {1}}};

// Standard output is not looked at, as for the permissions above.
// Laid out by hand, as it reads best: clang-format would pack or spread it.
// clang-format off
const std::vector<held_case> held_cases = {
    // A scanner looks at the old file the moment the new one is written.
    {"a_scanner_during_a_save", settings(seven_bytes), {"--gen-defaults"}, "", std::nullopt, "",
     0, settings(defaults_saved),
     {&cfgedit, "scanner", "QELD.CFG", "QELD.CFG.cfgedit-new", 200, 5, false}},
    {"a_scanner_during_a_save_in_place", settings(stored_settings), {}, "3\n7\n", std::nullopt,
     "", 0, settings(stored_with_autosave), {&cfgedit, "scanner", "QELD.CFG", "-", 300, 1, false}},
    // A game, or another program's lock, that keeps the file past the wait.
    {"a_game_holding_the_settings", settings(stored_settings), {}, "3\n7\n", std::nullopt,
     reported_in_use("QELD.CFG", "Could not reopen file"), 255, settings(stored_settings),
     {&cfgedit, "game", "QELD.CFG", "-", 0, 1, false}},
    {"a_game_holding_settings_to_replace", settings(seven_bytes), {"--gen-defaults"}, "",
     std::nullopt, reported_in_use("QELD.CFG", "Cannot close file"), 255, settings(seven_bytes),
     {&cfgedit, "game", "QELD.CFG", "-", 0, 1, false}},
    {"a_lock_on_a_new_file_left_behind", new_file_left_behind, {}, "3\n7\n", std::nullopt,
     reported_in_use("QELD.CFG.cfgedit-new", "Could not open file"), 255, new_file_left_behind,
     {&cfgedit, "game", "QELD.CFG.cfgedit-new", "-", 0, 1, false}},
    // One let go of within the wait is a leftover of a run cut short.
    {"a_lock_on_a_new_file_let_go", new_file_left_behind, {"--gen-defaults"}, "", std::nullopt,
     "", 0, settings(defaults_saved),
     {&cfgedit, "game", "QELD.CFG.cfgedit-new", "-", 300, 1, false}},
    {"a_game_holding_the_party_file", reset_game, {}, "", std::nullopt,
     reported_in_use("PARTY.VLK", "Could not open file"), 255, reset_game,
     {&mapreset, "game", "PARTY.VLK", "-", 0, 1, true}},
    {"a_game_holding_the_world_file", reset_game, {}, "", std::nullopt,
     reported_in_use("VELDARA.VLK", "Could not open file"), 255,
     folder_contents{{"PARTY.VLK", dispersed_party}, {"VELDARA.VLK", world_with_many_transports()}},
     {&mapreset, "game", "VELDARA.VLK", "-", 0, 1, true}},
};
// clang-format on

class held_files : public scratch_test, public ::testing::WithParamInterface<held_case> {};

// The tool waits for a holder that lets go within a few seconds; one that
// does not is reported under the file's name as in use, with the tool's wait
// said before it. Nothing is lost, and nothing of the tool's is left behind.
TEST_P(held_files, are_waited_for_then_reported_as_in_use) {
    const held_case& c = GetParam();
    const held_extras& h = c.extras;
    if (h.windows_only && !windows_programs()) {
        GTEST_SKIP() << "only Windows refuses to open a file that another program holds";
    }
    const fs::path game = dir / "game";
    for (int round = 0; round < h.rounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        fs::remove_all(dir);
        fs::create_directories(game);
        fill_folder(game, c.before);
        const int hold_for = h.milliseconds != 0 ? h.milliseconds : 30000;
        program_start holder{
            hold_file,
            {h.holder, h.held, h.when, "../held", std::to_string(hold_for), "../done"},
            "",
            {}};
        // The tool starts once the holder is ready, and tells it when it has ended.
        program_start tool{*h.program, c.args, c.input, {}};
        tool.options.wrapper = {"sh", "-c",
                                "i=0; until [ -e ../held ] || [ $i = 3000 ]; do sleep 0.01; "
                                "i=$((i+1)); done; \"$@\"; s=$?; : >../done; exit $s",
                                "sh"};
        const std::vector<std::string> start = launch_command(*h.program, {});
        tool.options.wrapper.insert(tool.options.wrapper.end(), start.begin(), start.end() - 1);
        const std::vector<program_run> runs = run_programs_together(game, {holder, tool});
        // A new file can come and go before the holder sees it: the round
        // then shows only that the save went well.
        const int never_seen = 3;
        EXPECT_TRUE(runs[0].status == 0 || (h.when != "-" && runs[0].status == never_seen))
            << runs[0].status << ": " << runs[0].err;
        expect_outcome(c, runs[1], game);
    }
}

INSTANTIATE_TEST_SUITE_P(cases, held_files, ::testing::ValuesIn(held_cases),
                         [](const ::testing::TestParamInfo<held_case>& info) {
                             return info.param.name;
                         });

// A file-size limit (ulimit -f) stops a write part-way: the run reports it,
// and a save in place puts the old bytes back rather than leave QELD.CFG part
// old, part new.
struct limit_extras {
    const std::string* program;
    std::uintmax_t limit;  // the most bytes the tool may write into any file
};

using limit_case = e2e_case<limit_extras>;

const std::string settings_too_large = "QELD.CFG: Cannot close file\nQELD.CFG: File too large\n";

// Standard output is not looked at, as for the permissions above; nor is a
// reset's folder as a whole, which the limit leaves part reset.
// Laid out by hand, as it reads best: clang-format would pack or spread it.
// clang-format off
const std::vector<limit_case> limit_cases = {
    {"a_save_in_place", settings(defaults_saved), {}, "2\n5\n7\n", std::nullopt,
     settings_too_large, 255, settings(defaults_saved), {&cfgedit, 3}},
    {"a_save_over_a_short_file", settings({0, 1, 0}), {}, "3\n7\n", std::nullopt,
     settings_too_large, 255, settings({0, 1, 0}), {&cfgedit, 3}},
    {"a_new_file", {}, {"--gen-defaults"}, "", std::nullopt, settings_too_large, 255,
     folder_contents{}, {&cfgedit, 3}},
    {"a_reset", reset_game, {}, "", std::nullopt,
     "VELDARA.VLK: Could not seek through file\nVELDARA.VLK: File too large\n", 255,
     std::nullopt, {&mapreset, 4000}},
};
// clang-format on

class file_size_limit : public scratch_test, public ::testing::WithParamInterface<limit_case> {};

TEST_P(file_size_limit, is_reported_and_leaves_no_file_mixed) {
    if (windows_programs()) {
        GTEST_SKIP() << "Windows has no file-size limit";
    }
    const limit_case& c = GetParam();
    fill_folder(dir, c.before);
    run_options limited;
    limited.file_size_limit = c.extras.limit;
    const program_run run = run_program(dir, *c.extras.program, c.args, c.input, limited);
    expect_outcome(c, run, dir);
    if (c.extras.program == &mapreset) {
        // Cut short as the manual says: the party cleared, the world partly reset.
        EXPECT_EQ(read_folder(dir).at("PARTY.VLK"), dispersed_party);
    }
}

INSTANTIATE_TEST_SUITE_P(cases, file_size_limit, ::testing::ValuesIn(limit_cases),
                         [](const ::testing::TestParamInfo<limit_case>& info) {
                             return info.param.name;
                         });

// A QELD.CFG that is no file: a named pipe or a socket keeps nothing written
// into it, and a save there is refused under its name, never reported done;
// a device that the name leads to is written as it is.
enum class special { named_pipe, socket, link_to_null_device };

struct special_extras {
    const char* name;  // as the game folder has it, in whatever case
    special kind;
};

using special_case = e2e_case<special_extras>;

std::string refused_as_a_pipe(const std::string& name) {
    return name + ": Could not seek through file\n" + name + ": Illegal seek\n";
}

const std::string socket_not_opened =
    "QELD.CFG: Could not open file\nQELD.CFG: No such device or address\n";

// Standard output is not looked at, as for the permissions above. Where
// nothing was saved, the pipe or the socket is still there, and nothing is
// beside it; the null device reads empty through its link, where a file put
// in the link's place would hold six bytes.
// Laid out by hand, as it reads best: clang-format would pack or spread it.
// clang-format off
const std::vector<special_case> special_cases = {
    {"a_named_pipe_saved_from_the_menu", {}, {}, "3\n7\n", std::nullopt,
     refused_as_a_pipe("QELD.CFG"), 255, folder_contents{{"QELD.CFG|", {}}},
     {"QELD.CFG", special::named_pipe}},
    {"a_named_pipe_given_the_defaults", {}, {"--gen-defaults"}, "", std::nullopt,
     refused_as_a_pipe("QELD.CFG"), 255, folder_contents{{"QELD.CFG|", {}}},
     {"QELD.CFG", special::named_pipe}},
    {"a_lower_case_named_pipe", {}, {"--gen-defaults"}, "", std::nullopt,
     refused_as_a_pipe("qeld.cfg"), 255, folder_contents{{"qeld.cfg|", {}}},
     {"qeld.cfg", special::named_pipe}},
    // Its settings are not read at start: a pipe holds none to load.
    {"a_named_pipe_left_by_quitting", {}, {}, "8\n", std::nullopt, "", 0,
     folder_contents{{"QELD.CFG|", {}}}, {"QELD.CFG", special::named_pipe}},
    {"a_socket_saved_from_the_menu", {}, {}, "3\n7\n", std::nullopt, socket_not_opened, 255,
     folder_contents{{"QELD.CFG=", {}}}, {"QELD.CFG", special::socket}},
    {"a_socket_given_the_defaults", {}, {"--gen-defaults"}, "", std::nullopt, socket_not_opened,
     255, folder_contents{{"QELD.CFG=", {}}}, {"QELD.CFG", special::socket}},
    {"a_link_to_the_null_device", {}, {"--gen-defaults"}, "", std::nullopt, "", 0,
     folder_contents{{"QELD.CFG", {}}}, {"QELD.CFG", special::link_to_null_device}},
};
// clang-format on

// A socket's file stays once the socket that made it is closed; nothing
// listens there then, as after a program that ended without removing it.
void make_socket(const fs::path& path) {
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    ASSERT_LT(path.native().size(), sizeof address.sun_path) << "too long for a socket: " << path;
    std::memcpy(address.sun_path, path.c_str(), path.native().size());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0) << std::strerror(errno);
    const int bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    const int error = errno;
    ::close(fd);
    ASSERT_EQ(bound, 0) << std::strerror(error);
}

void make_special(const fs::path& path, special kind) {
    switch (kind) {
        case special::named_pipe:
            ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0) << std::strerror(errno);
            break;
        case special::socket:
            make_socket(path);
            break;
        case special::link_to_null_device:
            fs::create_symlink("/dev/null", path);
            break;
    }
}

class special_files : public scratch_test, public ::testing::WithParamInterface<special_case> {};

TEST_P(special_files, pipes_are_refused_and_devices_written) {
    if (windows_programs()) {
        GTEST_SKIP() << "named pipes, sockets and links to devices in a folder are POSIX "
                        "systems' own: Windows programs would see Wine's idea of them";
    }
    const special_case& c = GetParam();
    fill_folder(dir, c.before);
    ASSERT_NO_FATAL_FAILURE(make_special(dir / c.extras.name, c.extras.kind));
    // A run that waits for a reader of the pipe, or a writer, would wait for
    // ever: it is ended, and fails, instead of holding up the tests.
    run_options bounded;
    bounded.wrapper = {"timeout", "60"};
    const std::vector<std::string> start = launch_command(cfgedit, {});
    bounded.wrapper.insert(bounded.wrapper.end(), start.begin(), start.end() - 1);
    const program_run run = run_program(dir, cfgedit, c.args, c.input, bounded);
    expect_outcome(c, run, dir);
}

INSTANTIATE_TEST_SUITE_P(cases, special_files, ::testing::ValuesIn(special_cases),
                         [](const ::testing::TestParamInfo<special_case>& info) {
                             return info.param.name;
                         });

// A FAT file system in an image file, mounted through FUSE by fusefat (a
// driver a handheld may use for its card), for as long as it lives. The
// driver runs in the foreground of a shell of its own, so that an unmount
// is over only once it has ended and written the image.
struct fat_mount {
    fs::path image;
    fs::path folder;
    std::string driver;  // its process id, while mounted

    ~fat_mount() { unmount(); }
    bool mount() {
        const program_run started =
            run_program(folder.parent_path(), "sh",
                        {"-c", "\"$0\" -f -o rw+ \"$1\" \"$2\" >/dev/null 2>&1 & echo $!",
                         FUSEFAT_PROGRAM, image.string(), folder.string()},
                        "");
        driver = started.out.substr(0, started.out.find('\n'));
        // Mounted once the folder is another file system's root; the driver
        // gives up at once where FUSE may not be used.
        for (int tries = 0; tries < 500 && !driver_gone(); ++tries) {
            if (is_mounted()) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        unmount();
        return false;
    }
    void unmount() {
        if (driver.empty()) {
            return;
        }
        run_program(folder.parent_path(), FUSERMOUNT_PROGRAM, {"-u", folder.string()}, "");
        for (int tries = 0; tries < 1000 && !driver_gone(); ++tries) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        driver.clear();
    }
    // Ended, or ended and not yet reaped by whoever took it over from the
    // shell.
    bool driver_gone() const {
        if (driver.empty()) {
            return true;
        }
        std::ifstream stat("/proc/" + driver + "/stat");
        std::string line;
        std::getline(stat, line);
        const std::size_t state = line.rfind(") ");
        return state == std::string::npos || line.compare(state + 2, 1, "Z") == 0;
    }
    bool is_mounted() const {
        const bytes mounts = read_bytes("/proc/mounts");
        const std::string text(mounts.begin(), mounts.end());
        return text.find(" " + fs::canonical(folder).string() + " ") != std::string::npos;
    }
};

// fusefat loses a write that follows a read on the same descriptor: a save
// writes through a stream that has read nothing, and every save, read back
// from the card once mounted anew, holds what the run saved.
using fat_through_fuse = scratch_test;

TEST_F(fat_through_fuse, keeps_every_save) {
    if (under_launcher()) {
        GTEST_SKIP() << "runs the programs built for this machine, as it runs the driver";
    }
    if (std::string(FUSEFAT_PROGRAM).empty() || std::string(MKFS_VFAT_PROGRAM).empty() ||
        std::string(FUSERMOUNT_PROGRAM).empty()) {
        GTEST_SKIP() << "needs fusefat, fusermount and mkfs.vfat (Debian: fusefat, dosfstools)";
    }
    struct save_case {
        const char* name;
        folder_contents before;
        std::vector<std::string> args;
        std::string input;
        bytes saved;
    };
    // Laid out by hand, as it reads best: clang-format would pack or spread it.
    // clang-format off
    const save_case cases[] = {
        {"in place", {{"QELD.CFG", {1, 0, 1, 3, 1, 1}}}, {}, "3\n7\n", {1, 1, 1, 3, 1, 1}},
        {"over a short file", {{"QELD.CFG", {1, 0, 1}}}, {}, "3\n7\n", {1, 1, 1, 3, 1, 1}},
        {"a new file", {}, {"--gen-defaults"}, "", {1, 0, 1, 3, 1, 1}},
    };
    // clang-format on
    for (const save_case& c : cases) {
        fat_mount card{dir / "card.img", dir / "card", ""};
        fs::remove_all(card.folder);
        fs::create_directory(card.folder);
        fs::remove(card.image);
        std::ofstream(card.image).close();
        fs::resize_file(card.image, 2 << 20);
        ASSERT_EQ(run_program(dir, MKFS_VFAT_PROGRAM, {card.image.string()}, "").status, 0);
        if (!card.mount()) {
            GTEST_SKIP() << "FUSE mounts nothing here (/dev/fuse or fusermount refused)";
        }
        fill_folder(card.folder, c.before);
        const program_run run = run_program(card.folder, cfgedit, c.args, c.input);
        EXPECT_EQ(run.err, "") << c.name;
        EXPECT_EQ(run.status, 0) << c.name;
        card.unmount();
        ASSERT_TRUE(card.mount()) << c.name;
        EXPECT_EQ(read_folder(card.folder), (folder_contents{{"QELD.CFG", c.saved}})) << c.name;
    }
}

}  // namespace
