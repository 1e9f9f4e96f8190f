// Runs the built cfgedit in a scratch game directory and compares everything
// a player and the game see: the screens, the reports, the status and the
// bytes of QELD.CFG.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/e2e_case.h"
#include "tests/support/run_program.h"
#include "tests/support/scratch.h"
#include "tests/support/terminal.h"
#include "tests/support/tool_texts.h"

namespace {

// What --help says, written out here rather than taken from the program's own
// text: a change to it must come with a change here, as in the manual page
// and the README.
const char* const cfgedit_help =
    "Usage: cfgedit [--gen-defaults]\n"
    "Change the QELD upgrade settings of Tessaroth in a numbered menu, and save\n"
    "them to QELD.CFG in the current directory, the game's.\n"
    "\n"
    "  --gen-defaults   write the default settings at once, without a menu\n"
    "  --help, -h, /?   show this help and change nothing\n"
    "  --version        show the version and change nothing\n"
    "\n"
    "The file name may be in any case: qeld.cfg is QELD.CFG, and keeps its name.\n";

const std::string cfgedit = program_under_test("QELD_CFGEDIT", CFGEDIT_PROGRAM);

const char* const flag_names[] = {"Disabled", "Enabled"};

struct shown {
    const char* video;
    const char* music;
    bool autosave;
    bool frame_limiter;
    bool moon_phases;
    bool gameplay_fixes;
};

constexpr shown defaults_shown = {"VGA (256-color)", "MIDI Music", false, true, true, true};

std::string main_menu(const shown& s) {
    // Laid out by hand, as it reads best: clang-format would pack or spread it.
    // clang-format off
    return std::string("\nQELD Upgrade Configuration\n\n") +
           "1 - Video:          " + s.video + "\n" +
           "2 - Music:          " + s.music + "\n" +
           "3 - Autosave:       " + flag_names[s.autosave] + "\n" +
           "4 - Frame Limiter:  " + flag_names[s.frame_limiter] + "\n" +
           "5 - Moon Phases:    " + flag_names[s.moon_phases] + "\n" +
           "6 - Gameplay Fixes: " + flag_names[s.gameplay_fixes] + "\n" +
           "7 - Save & Quit\n"
           "8 - Quit without Saving\n"
           "\noption: ";
    // clang-format on
}

// `selected` is the line marked [SELECTED], 0 for none.
std::string video_screen(int selected) {
    const char* const modes[] = {"CGA (4-color)", "CGA Composite (16-color)", "EGA (16-color)",
                                 "VGA (256-color)"};
    std::string screen = "\nQELD Upgrade Configuration - Video Mode\n\n";
    for (int line = 1; line <= 4; ++line) {
        screen += std::to_string(line) + " - " + modes[line - 1] + " " +
                  (line == selected ? "[SELECTED]" : "") + "\n";
    }
    return screen + "5 - Return to Main Menu\n\noption: ";
}

std::string repeated(const std::string& text, int times) {
    std::string result;
    for (int i = 0; i < times; ++i) {
        result += text;
    }
    return result;
}

shown with_video(const char* video) {
    shown s = defaults_shown;
    s.video = video;
    return s;
}

TEST(cfgedit_screens, main_menu_and_video_screen_are_exact) {
    // One literal copy of each screen guards the helpers above.
    EXPECT_EQ(main_menu(defaults_shown),
              "\nQELD Upgrade Configuration\n\n"
              "1 - Video:          VGA (256-color)\n"
              "2 - Music:          MIDI Music\n"
              "3 - Autosave:       Disabled\n"
              "4 - Frame Limiter:  Enabled\n"
              "5 - Moon Phases:    Enabled\n"
              "6 - Gameplay Fixes: Enabled\n"
              "7 - Save & Quit\n"
              "8 - Quit without Saving\n"
              "\noption: ");
    EXPECT_EQ(video_screen(0),
              "\nQELD Upgrade Configuration - Video Mode\n\n"
              "1 - CGA (4-color) \n"
              "2 - CGA Composite (16-color) \n"
              "3 - EGA (16-color) \n"
              "4 - VGA (256-color) \n"
              "5 - Return to Main Menu\n"
              "\noption: ");
}

const bytes defaults = {1, 0, 1, 3, 1, 1};

// A game folder that holds QELD.CFG alone.
folder_contents settings(const bytes& content) { return {{"QELD.CFG", content}}; }

const folder_contents no_settings = {};

// Every session ends 0, with nothing on standard error.
std::vector<e2e_case<>> sessions() {
    shown autosave_on = defaults_shown;
    autosave_on.autosave = true;
    shown raw = {"", "", true, false, false, false};
    shown music_none = defaults_shown;
    music_none.music = "None";
    shown music_odd = defaults_shown;
    music_odd.music = "";
    const std::string long_line = "3" + std::string(5000, 'x') + "\n";
    // Laid out by hand, as it reads best: clang-format would pack or spread it.
    // clang-format off
    return {
        {"absent_quit", no_settings, {}, "8\n", main_menu(defaults_shown), "", 0, no_settings},
        {"empty_quit", settings({}), {}, "8\n", main_menu(defaults_shown), "", 0, settings({})},
        {"absent_save", no_settings, {}, "7\n", main_menu(defaults_shown), "", 0,
         settings(defaults)},
        {"toggle_autosave_and_save", settings({1, 0, 1, 3, 1, 1}), {}, "3\n7\n",
         main_menu(defaults_shown) + main_menu(autosave_on), "", 0, settings({1, 1, 1, 3, 1, 1})},
        {"raw_values_kept_flags_normalised", settings({9, 1, 2, 7, 2, 0}), {}, "7\n",
         main_menu(raw), "", 0, settings({9, 1, 0, 7, 0, 0})},
        {"every_flag_toggles", settings({1, 0, 1, 3, 1, 1}), {}, "4\n5\n6\n3\n7\n",
         main_menu(defaults_shown) +
             main_menu({"VGA (256-color)", "MIDI Music", false, false, true, true}) +
             main_menu({"VGA (256-color)", "MIDI Music", false, false, false, true}) +
             main_menu({"VGA (256-color)", "MIDI Music", false, false, false, false}) +
             main_menu({"VGA (256-color)", "MIDI Music", true, false, false, false}),
         "", 0, settings({1, 1, 0, 3, 0, 0})},
        {"video_screen", no_settings, {}, "1\n0\n6\n5\n1\n1\n1\n2\n1\n3\n7\n",
         main_menu(defaults_shown) + repeated(video_screen(4), 3) + main_menu(defaults_shown) +
             video_screen(4) + main_menu(with_video("CGA (4-color)")) + video_screen(1) +
             main_menu(with_video("CGA Composite (16-color)")) + video_screen(2) +
             main_menu(with_video("EGA (16-color)")),
         "", 0, settings({1, 0, 1, 2, 1, 1})},
        {"video_naming_no_mode_marks_no_line", settings({1, 0, 1, 200}), {}, "1\n5\n7\n",
         main_menu(with_video("")) + video_screen(0) + main_menu(with_video("")),
         "", 0, settings({1, 0, 1, 200, 1, 1})},
        {"music_toggles_from_an_odd_value", settings({5}), {}, "2\n2\n7\n",
         main_menu(music_odd) + main_menu(defaults_shown) + main_menu(music_none),
         "", 0, settings({0, 0, 1, 3, 1, 1})},
        {"replies_naming_no_entry", settings({1, 0, 1, 3, 1, 1}), {}, "9\n0\nx\n\n 3\n8\n",
         repeated(main_menu(defaults_shown), 6), "", 0, settings({1, 0, 1, 3, 1, 1})},
        {"gen_defaults", settings({0, 1, 0, 0, 0, 0}), {"--gen-defaults"}, "", "", "", 0,
         settings(defaults)},
        {"gen_defaults_over_oversized_file", settings({0, 0, 0, 0, 0, 0, 0, 0}),
         {"--gen-defaults"}, "", "", "", 0, settings(defaults)},
        {"gen_defaults_is_exact", no_settings, {"--GEN-DEFAULTS"}, "8\n",
         main_menu(defaults_shown), "", 0, no_settings},
        {"gen_defaults_second_has_no_effect", no_settings, {"-x", "--gen-defaults"}, "8\n",
         main_menu(defaults_shown), "", 0, no_settings},
        {"gen_defaults_first_ignores_the_rest", no_settings, {"--gen-defaults", "-x"}, "8\n",
         "", "", 0, settings(defaults)},
        // Asking what the tool does opens no file; only as the only argument.
        {"help", settings({0, 0, 0}), {"--help"}, "7\n", expected_help("cfgedit", cfgedit_help),
         "", 0, settings({0, 0, 0})},
        {"help_short", no_settings, {"-h"}, "7\n", expected_help("cfgedit", cfgedit_help),
         "", 0, no_settings},
        {"help_as_on_windows", no_settings, {"/?"}, "7\n",
         expected_help("cfgedit", cfgedit_help), "", 0, no_settings},
        {"version", no_settings, {"--version"}, "7\n", expected_version("cfgedit"),
         "", 0, no_settings},
        {"help_with_more_is_interactive", no_settings, {"--help", "--gen-defaults"}, "8\n",
         main_menu(defaults_shown), "", 0, no_settings},
        // The input ends: quit as with 8, nothing written.
        {"end_of_input_at_main_menu", settings({0, 0, 0}), {}, "3\n",
         main_menu({"VGA (256-color)", "None", false, false, true, true}) +
             main_menu({"VGA (256-color)", "None", true, false, true, true}),
         "", 0, settings({0, 0, 0})},
        {"end_of_input_at_video_screen", no_settings, {}, "1\n",
         main_menu(defaults_shown) + video_screen(4), "", 0, no_settings},
        {"end_of_input_before_any_reply", no_settings, {}, "", main_menu(defaults_shown),
         "", 0, no_settings},
        {"last_line_without_newline", no_settings, {}, "3\n7",
         main_menu(defaults_shown) + main_menu(autosave_on), "", 0, settings({1, 1, 1, 3, 1, 1})},
        {"overlong_line_is_one_reply", no_settings, {}, long_line + "7\n",
         main_menu(defaults_shown) + main_menu(autosave_on), "", 0, settings({1, 1, 1, 3, 1, 1})},
        {"number_beyond_32_bits_names_no_entry", no_settings, {}, "4294967303\n8\n",
         repeated(main_menu(defaults_shown), 2), "", 0, no_settings},
    };
    // clang-format on
}

class cfgedit_session : public scratch_test, public ::testing::WithParamInterface<e2e_case<>> {};

// QELD.CFG is the only file a session may leave.
TEST_P(cfgedit_session, shows_and_saves_exactly) {
    const e2e_case<>& s = GetParam();
    fill_folder(dir, s.before);
    const program_run run = run_program(dir, cfgedit, s.args, s.input);
    expect_outcome(s, run, dir);
}

INSTANTIATE_TEST_SUITE_P(cfgedit, cfgedit_session, ::testing::ValuesIn(sessions()),
                         [](const auto& info) { return std::string(info.param.name); });

using cfgedit_failure = scratch_test;

const char* const needs_links = "needs symbolic links and /dev/full, which Windows does not have";

TEST_F(cfgedit_failure, oversized_file_is_refused_untouched) {
    const bytes seven = {1, 0, 1, 3, 1, 1, 0};
    write_bytes(file("QELD.CFG"), seven);
    const program_run run = run_program(dir, cfgedit, {}, "7\n");
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "QELD.CFG: Invalid file size\n");
    EXPECT_EQ(run.status, 255);
    EXPECT_EQ(read_bytes(file("QELD.CFG")), seven);
}

TEST_F(cfgedit_failure, save_into_a_missing_folder_cannot_open) {
    if (windows_programs()) {
        GTEST_SKIP() << needs_links;
    }
    std::filesystem::create_symlink("missing/QELD.CFG", file("QELD.CFG"));
    const program_run run = run_program(dir, cfgedit, {}, "7\n");
    EXPECT_EQ(run.out, main_menu(defaults_shown));
    // The file that could not be made is the new one beside the link's target.
    EXPECT_EQ(run.err,
              "missing/QELD.CFG.cfgedit-new: Could not open file\n"
              "missing/QELD.CFG.cfgedit-new: No such file or directory\n");
    EXPECT_EQ(run.status, 255);
    // Quitting without saving never touches the file, so it cannot fail.
    const program_run quit = run_program(dir, cfgedit, {}, "8\n");
    EXPECT_EQ(quit.err, "");
    EXPECT_EQ(quit.status, 0);
}

TEST_F(cfgedit_failure, save_onto_a_full_device_cannot_close) {
    if (windows_programs()) {
        GTEST_SKIP() << needs_links;
    }
    std::filesystem::create_symlink("/dev/full", file("QELD.CFG"));
    const program_run run = run_program(dir, cfgedit, {"--gen-defaults"}, "");
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "QELD.CFG: Cannot close file\nQELD.CFG: No space left on device\n");
    EXPECT_EQ(run.status, 255);
}

// A save never leaves QELD.CFG empty or short, whenever the run ends, even
// when the power goes: a file of six bytes is written over in place, so
// whatever else leads to it stays; any other file is written beside it and
// renamed into place, and nothing else is left in the folder.
using cfgedit_save = scratch_test;

// A loaded file of six bytes is written over in place: a second name for it
// (a hard link) holds the new settings too. A shorter one, whose new length
// could reach the device before its new bytes, is replaced whole instead:
// a second name keeps the old bytes. Either keeps its permissions.
TEST_F(cfgedit_save, a_loaded_file_is_rewritten_in_place_only_at_six_bytes) {
    namespace fs = std::filesystem;
    const bytes saved = {0, 1, 0, 3, 1, 1};
    struct loaded_case {
        const char* name;
        bytes old;
        bool replaced;
    };
    for (const loaded_case& c : {loaded_case{"six bytes", {0, 0, 0, 3, 1, 1}, false},
                                 loaded_case{"shorter", {0, 0, 0}, true}}) {
        fs::remove(file("QELD.CFG"));
        fs::remove(file("linked.cfg"));
        write_bytes(file("QELD.CFG"), c.old);
        fs::create_hard_link(file("QELD.CFG"), file("linked.cfg"));
        const auto mode = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read;
        fs::permissions(file("QELD.CFG"), mode);
        const program_run run = run_program(dir, cfgedit, {}, "3\n7\n");
        EXPECT_EQ(run.err, "") << c.name;
        EXPECT_EQ(run.status, 0) << c.name;
        EXPECT_EQ(read_folder(dir), (folder_contents{{"QELD.CFG", saved},
                                                     {"linked.cfg", c.replaced ? c.old : saved}}))
            << c.name;
        // Windows has a read-only flag, not these bits, to give a new file.
        if (!c.replaced || !windows_programs()) {
            EXPECT_EQ(fs::status(file("QELD.CFG")).permissions(), mode) << c.name;
        }
    }
}

TEST_F(cfgedit_save, defaults_over_a_file_too_long_to_load_replace_it_whole) {
    namespace fs = std::filesystem;
    write_bytes(file("QELD.CFG"), bytes(8, 0));
    const auto mode = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read;
    fs::permissions(file("QELD.CFG"), mode);
    const program_run run = run_program(dir, cfgedit, {"--gen-defaults"}, "");
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(read_folder(dir), (folder_contents{{"QELD.CFG", defaults}}));
    if (!windows_programs()) {  // Windows has a read-only flag, not these bits
        EXPECT_EQ(fs::status(file("QELD.CFG")).permissions(), mode);
    }
}

TEST_F(cfgedit_save, what_a_save_cut_short_left_is_gone_after_the_next_run) {
    // The new file, written beside QELD.CFG, when the run ended before it
    // could take its place.
    write_bytes(file("QELD.CFG.cfgedit-new"), {1, 0});
    const program_run run = run_program(dir, cfgedit, {}, "8\n");
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(read_folder(dir), folder_contents{});
}

TEST_F(cfgedit_save, a_link_still_leads_to_the_saved_file) {
    if (windows_programs()) {
        GTEST_SKIP() << "Windows programs see a Linux link as the file it leads to";
    }
    namespace fs = std::filesystem;
    fs::create_directory(file("settings"));
    write_bytes(file("settings/loaded.cfg"), {0, 0, 0});
    for (const char* target : {"settings/loaded.cfg", "settings/absent.cfg"}) {
        fs::remove(file("QELD.CFG"));
        fs::create_symlink(target, file("QELD.CFG"));
        const program_run run = run_program(dir, cfgedit, {"--gen-defaults"}, "");
        EXPECT_EQ(run.err, "") << target;
        EXPECT_TRUE(fs::is_symlink(file("QELD.CFG"))) << target;
    }
    EXPECT_EQ(read_folder(file("settings")),
              (folder_contents{{"absent.cfg", defaults}, {"loaded.cfg", defaults}}));
}

// Whatever a run does through a link, it leaves the files beside the link's
// target that the tools did not make as they were.
TEST_F(cfgedit_save, a_players_file_beside_a_links_target_stays) {
    if (windows_programs()) {
        GTEST_SKIP() << "Windows programs see a Linux link as the file it leads to";
    }
    namespace fs = std::filesystem;
    const bytes players = {'k', 'e', 'e', 'p'};
    struct run_case {
        const char* name;
        std::vector<std::string> args;
        const char* input;
        bool loaded;  // QELD.CFG leads to a file that is there
    };
    // Laid out by hand, as it reads best: clang-format would pack or spread it.
    // clang-format off
    for (const run_case& c : {run_case{"quit", {}, "3\n8\n", true},
                              run_case{"save in place", {}, "3\n7\n", true},
                              run_case{"save a new file", {"--gen-defaults"}, "", false}}) {
        // clang-format on
        fs::remove_all(file("other"));
        fs::remove(file("QELD.CFG"));
        fs::create_directory(file("other"));
        write_bytes(file("other/real.cfg.new"), players);
        if (c.loaded) {
            write_bytes(file("other/real.cfg"), defaults);
        }
        fs::create_symlink("other/real.cfg", file("QELD.CFG"));
        const program_run run = run_program(dir, cfgedit, c.args, c.input);
        EXPECT_EQ(run.err, "") << c.name;
        EXPECT_EQ(run.status, 0) << c.name;
        EXPECT_EQ(read_bytes(file("other/real.cfg.new")), players) << c.name;
        EXPECT_EQ(read_folder(file("other")).size(), 2u) << c.name;
    }
}

// At a console, as players run it.
using cfgedit_terminal = scratch_test;

TEST_F(cfgedit_terminal, each_prompt_shows_before_the_reply_is_awaited) {
    if (const std::string refused = pseudo_terminal_refused(); !refused.empty()) {
        GTEST_SKIP() << refused;
    }
    write_bytes(file("QELD.CFG"), {0, 0, 0});
    terminal_session session = start_on_terminal(dir, cfgedit, {});
    // A prompt still in the program's buffer while it waits never shows.
    ASSERT_TRUE(wait_until_shown(session, "option: ", 1)) << seen(session);
    type_keys(session, "1\r");
    ASSERT_TRUE(wait_until_shown(session, "option: ", 2)) << seen(session);
    EXPECT_NE(session.shown.find("QELD Upgrade Configuration - Video Mode"), std::string::npos);
    type_keys(session, "3\r");
    ASSERT_TRUE(wait_until_shown(session, "option: ", 3)) << seen(session);
    type_keys(session, "7\r");
    // Save & Quit: the player asked to leave, and the window may close.
    EXPECT_EQ(finish(session), 0) << seen(session);
    EXPECT_EQ(session.shown.find("Press Enter"), std::string::npos) << seen(session);
    EXPECT_EQ(read_bytes(file("QELD.CFG")), (bytes{0, 0, 0, 2, 1, 1}));
}

// On Windows, a console made for cfgedit alone (Explorer's, and Wine's on a
// terminal) stays until the player has read the report; elsewhere the
// terminal outlives the program anyway.
TEST_F(cfgedit_terminal, a_report_waits_for_enter_in_a_console_of_its_own) {
    if (const std::string refused = pseudo_terminal_refused(); !refused.empty()) {
        GTEST_SKIP() << refused;
    }
    std::filesystem::create_directory(file("QELD.CFG"));
    terminal_session session = start_on_terminal(dir, cfgedit, {});
    ASSERT_TRUE(wait_until_shown(session, "option: ")) << seen(session);
    type_keys(session, "7\r");
    ASSERT_TRUE(wait_until_shown(session, "QELD.CFG: Could not open file")) << seen(session);
    if (windows_programs()) {
        ASSERT_TRUE(wait_until_shown(session, "Press Enter to close this window."))
            << seen(session);
        EXPECT_FALSE(ends_within(session, 1)) << "it did not wait for Enter";
        type_keys(session, "\r");
    }
    EXPECT_EQ(finish(session), 255);
    if (!windows_programs()) {
        EXPECT_EQ(session.shown.find("Press Enter"), std::string::npos) << seen(session);
    }
}

// What players meet on the one platform or the other.
using cfgedit_platform = scratch_test;

TEST_F(cfgedit_platform, a_folder_named_like_the_file_cannot_be_saved) {
    std::filesystem::create_directory(file("QELD.CFG"));
    const program_run run = run_program(dir, cfgedit, {}, "7\n");
    EXPECT_EQ(run.out, main_menu(defaults_shown));
    EXPECT_EQ(run.err, std::string("QELD.CFG: Could not open file\nQELD.CFG: ") +
                           folder_open_reason() + "\n");
    EXPECT_EQ(run.status, 255);
    EXPECT_TRUE(std::filesystem::is_directory(file("QELD.CFG")));
}

// Something of another's under the new file's name is left alone, and the
// report names the file that could not be made.
TEST_F(cfgedit_platform, a_folder_in_the_new_files_way_is_named_in_the_report) {
    std::filesystem::create_directory(file("QELD.CFG.cfgedit-new"));
    const program_run run = run_program(dir, cfgedit, {"--gen-defaults"}, "");
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err,
              "QELD.CFG.cfgedit-new: Could not open file\nQELD.CFG.cfgedit-new: File exists\n");
    EXPECT_EQ(run.status, 255);
    EXPECT_EQ(read_folder(dir), (folder_contents{{"QELD.CFG.cfgedit-new/", {}}}));
}

// With both streams in one log, the menu the player answered comes before the
// report of the save that failed.
TEST_F(cfgedit_platform, a_shared_log_keeps_the_order_of_menu_and_report) {
    std::filesystem::create_directory(file("QELD.CFG"));
    run_options shared;
    shared.shared_log = true;
    const program_run run = run_program(dir, cfgedit, {}, "7\n", shared);
    EXPECT_EQ(run.out, main_menu(defaults_shown) + "QELD.CFG: Could not open file\nQELD.CFG: " +
                           folder_open_reason() + "\n");
    EXPECT_EQ(run.status, 255);
}

// Windows' console input ends at a Ctrl-Z byte; elsewhere it is a reply that
// names no entry.
TEST_F(cfgedit_platform, a_ctrl_z_byte_ends_the_input_on_windows) {
    shown autosave_on = defaults_shown;
    autosave_on.autosave = true;
    const program_run run = run_program(dir, cfgedit, {}, "3\n\x1a\n7\n");
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.status, 0);
    if (windows_programs()) {
        EXPECT_EQ(run.out, main_menu(defaults_shown) + main_menu(autosave_on));
        EXPECT_FALSE(std::filesystem::exists(file("QELD.CFG")));
    } else {
        EXPECT_EQ(run.out, main_menu(defaults_shown) + repeated(main_menu(autosave_on), 2));
        EXPECT_EQ(read_bytes(file("QELD.CFG")), (bytes{1, 1, 1, 3, 1, 1}));
    }
}

// The game ignores case in file names, and so does cfgedit, on every system:
// it reads and saves the file that is there, under its own name.
class cfgedit_any_case : public scratch_test, public ::testing::WithParamInterface<e2e_case<>> {};

TEST_P(cfgedit_any_case, reads_and_saves_the_file_that_is_there) {
    const e2e_case<>& c = GetParam();
    fill_folder(dir, c.before);
    const program_run run = run_program(dir, cfgedit, c.args, c.input);
    expect_outcome(c, run, dir);
}

std::vector<e2e_case<>> any_case_sessions() {
    const bytes stored = {0, 0, 1, 2, 1, 1};
    const bytes saved = {0, 1, 1, 2, 1, 1};  // autosave switched on
    const bytes other = {1, 1, 1, 3, 1, 1};
    const shown loaded = {"EGA (16-color)", "None", false, true, true, true};
    shown autosave_on = loaded;
    autosave_on.autosave = true;
    const std::string edited = main_menu(loaded) + main_menu(autosave_on);
    const shown short_loaded = {"VGA (256-color)", "None", false, true, true, true};
    shown short_autosave_on = short_loaded;
    short_autosave_on.autosave = true;
    const std::string folder_report =
        std::string("qeld.cfg: Could not open file\nqeld.cfg: ") + folder_open_reason() + "\n";
    // Laid out by hand, as it reads best: clang-format would pack or spread it.
    // clang-format off
    return {
        {"lower_case", {{"qeld.cfg", stored}}, {}, "3\n7\n", edited, "", 0,
         folder_contents{{"qeld.cfg", saved}}},
        {"mixed_case", {{"Qeld.Cfg", stored}}, {}, "3\n7\n", edited, "", 0,
         folder_contents{{"Qeld.Cfg", saved}}},
        {"defaults_into_a_lower_case_file", {{"qeld.cfg", stored}}, {"--gen-defaults"}, "", "",
         "", 0, folder_contents{{"qeld.cfg", defaults}}},
        {"a_short_lower_case_file_replaced", {{"qeld.cfg", {0, 0, 1}}}, {}, "3\n7\n",
         main_menu(short_loaded) + main_menu(short_autosave_on), "", 0,
         folder_contents{{"qeld.cfg", {0, 1, 1, 3, 1, 1}}}},
        {"the_exact_name_wins", {{"QELD.CFG", stored}, {"qeld.cfg", other}}, {}, "3\n7\n",
         edited, "", 0, folder_contents{{"QELD.CFG", saved}, {"qeld.cfg", other}}},
        {"of_variants_the_first_in_byte_order", {{"qeld.cfg", other}, {"Qeld.cfg", stored}}, {},
         "3\n7\n", edited, "", 0, folder_contents{{"Qeld.cfg", saved}, {"qeld.cfg", other}}},
        {"other_names_are_not_variants", {{"qeld.cfg.bak", stored}, {"QELD_CFG", stored}}, {},
         "7\n", main_menu(defaults_shown), "", 0,
         folder_contents{{"QELD.CFG", defaults}, {"qeld.cfg.bak", stored}, {"QELD_CFG", stored}}},
        {"a_folder_of_the_name", {{"qeld.cfg/", {}}}, {}, "7\n", main_menu(defaults_shown),
         folder_report, 255, folder_contents{{"qeld.cfg/", {}}}},
    };
    // clang-format on
}

INSTANTIATE_TEST_SUITE_P(folders, cfgedit_any_case, ::testing::ValuesIn(any_case_sessions()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
