// The power goes at any instant of a save or a reset: each scenario's run is
// traced, every state the device may then hold is worked out from the trace
// (power_cut_states.h says how), and each is checked as the player would
// meet it at the next start:
// - each game file holds its old bytes or its new ones (the world file
//   excepted: a reset edits it in place, and the next run completes it), or,
//   before the run's end, a file new to the folder may be empty, as not
//   there yet (not_there_yet says why);
// - the next run of the real program makes up for the cut: mapreset ends 0
//   with the world of one uninterrupted reset (of two, where the monsters'
//   positions were already cleared, as a second reset gives); cfgedit, quit
//   without saving, clears away what the save left beside the settings and
//   does all else as it would without it;
// - once a run has ended 0, the device holds its new files and nothing else.
//
// The programs are those built here, or those that QELD_CFGEDIT and
// QELD_MAPRESET name (scenarios.h).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <set>
#include <string>
#include <vector>

#include "tests/faults/power_cut_states.h"
#include "tests/faults/scenarios.h"
#include "tests/support/run_program.h"
#include "tests/support/scratch.h"

namespace {

namespace fs = std::filesystem;

const std::string world_file = "VELDARA.VLK";

// A file that neither the folder before nor the run's end holds: what a save
// leaves beside the settings until it has put them in place.
bool is_stray(const std::string& name, const folder_contents& before, const folder_contents& good) {
    return before.count(name) == 0 && good.count(name) == 0;
}

// An empty file under a name the folder did not have, at an instant before
// the run's end: on FAT32 a new name's entry has no cluster and size 0 until
// the file's own sync writes them, and the kernel may write the folder's
// entry to the device before then, so any program that puts a file under a
// new name, by creating it or by renaming one there, passes through this
// state, and none can avoid it. It is taken as the file not there yet,
// which cfgedit makes of an empty QELD.CFG: the state is judged without it,
// and the next run must say and do the same with it as without it, leaving
// it as it was. Once a run has ended 0 there is no such leeway: a state it
// may leave is judged whole, and after_the_end must be the new files alone.
std::set<std::string> not_there_yet(const folder_contents& state, const folder_contents& before,
                                    const folder_contents& good) {
    std::set<std::string> names;
    for (const auto& [name, content] : state) {
        if (content.empty() && before.count(name) == 0 && good.count(name) != 0) {
            names.insert(name);
        }
    }
    return names;
}

folder_contents without(folder_contents files, const std::set<std::string>& names) {
    for (const std::string& name : names) {
        files.erase(name);
    }
    return files;
}

// What breaks the rule of old or new bytes in a state, if anything.
std::string mixed_file(const folder_contents& state, const folder_contents& before,
                       const folder_contents& good) {
    std::set<std::string> names;
    for (const auto* files : {&state, &before, &good}) {
        for (const auto& [name, content] : *files) {
            names.insert(name);
        }
    }
    for (const std::string& name : names) {
        if (name == world_file || is_stray(name, before, good)) {
            continue;
        }
        const auto left = state.find(name);
        const auto old_file = before.find(name);
        const auto new_file = good.find(name);
        const auto same = [&](folder_contents::const_iterator other, const folder_contents& in) {
            return left == state.end() ? other == in.end()
                                       : other != in.end() && other->second == left->second;
        };
        if (!same(old_file, before) && !same(new_file, good)) {
            return name + " is neither its old bytes nor its new";
        }
    }
    return "";
}

std::string shown(const folder_contents& files) {
    std::string out;
    for (const auto& [name, content] : files) {
        out += "  " + name + ":";
        for (std::size_t i = 0; i < content.size() && i < 16; ++i) {
            static const char digits[] = "0123456789abcdef";
            out += ' ';
            out += digits[content[i] >> 4];
            out += digits[content[i] & 15];
        }
        out += content.size() > 16 ? " ... (" + std::to_string(content.size()) + " bytes)\n" : "\n";
    }
    return out;
}

// Where two folders first differ, file by file.
std::string difference(const folder_contents& seen, const folder_contents& wanted) {
    std::string out;
    for (const auto& [name, content] : wanted) {
        const auto found = seen.find(name);
        if (found == seen.end()) {
            out += "  " + name + " is missing\n";
            continue;
        }
        const bytes& other = found->second;
        for (std::size_t i = 0; i < std::max(content.size(), other.size()); ++i) {
            if (i >= content.size() || i >= other.size() || content[i] != other[i]) {
                out += "  " + name + " differs first at offset " + std::to_string(i) + "\n";
                break;
            }
        }
    }
    for (const auto& [name, content] : seen) {
        if (wanted.count(name) == 0) {
            out += "  " + name + " should not be there\n";
        }
    }
    return out;
}

class power_cut : public scratch_test, public ::testing::WithParamInterface<scenario> {};

TEST_P(power_cut, leaves_old_or_new_files_and_a_rerun_completes_them) {
    const scenario& s = GetParam();
    const std::string program = program_path(s.program);
    const fs::path game = dir / "game";
    const fs::path trace = dir / "trace";
    make_folder(game, s.before);
    run_options traced;
    traced.wrapper = {STRACE_PROGRAM, "-qq", "-y", "-xx", "-s", "1000000", "-o", trace.string()};
    const program_run good = run_program(game, program, s.args, s.input, traced);
    ASSERT_EQ(good.status, 0) << good.err;
    const folder_contents good_files = read_folder(game);

    const power_cut_states states =
        states_after_power_cut(read_lines(trace), fs::canonical(game).string(), s.before);
    ASSERT_TRUE(states.unmodelled.empty()) << states.unmodelled.front();
    ASSERT_EQ(states.left, good_files) << "the trace was not read as the run went";
    EXPECT_EQ(states.after_the_end, std::set<folder_contents>{good_files})
        << "a power cut after the run's end could still lose what it wrote";

    // What the next run makes of the run's own end: a second reset differs
    // from one where the monster tables were already clear.
    const bool resets = std::string(s.program) == "mapreset";
    const std::vector<std::string> next_args = resets ? s.args : std::vector<std::string>{};
    const std::string next_input = resets ? "" : "8\n";
    run_program(game, program, next_args, next_input);
    const folder_contents twice_files = read_folder(game);

    std::cout << s.name << ": " << states.any_instant.size() << " states\n";
    int broken = 0;
    for (const folder_contents& state : states.any_instant) {
        if (broken == 3) {
            break;  // enough to see the fault
        }
        const std::set<std::string> not_yet = states.after_the_end.count(state) != 0
                                                  ? std::set<std::string>{}
                                                  : not_there_yet(state, s.before, good_files);
        const folder_contents judged = without(state, not_yet);
        const std::string mixed = mixed_file(judged, s.before, good_files);
        program_run expected_run;
        folder_contents expected;
        if (resets) {
            // The positions, not all five tables: a power cut can part the
            // tables' clear at a sector's end, and the positions decide.
            expected = monster_positions_cleared(judged) && !monster_positions_cleared(s.before)
                           ? twice_files
                           : good_files;
        } else {
            folder_contents without_strays;
            for (const auto& [name, content] : judged) {
                if (!is_stray(name, s.before, good_files)) {
                    without_strays[name] = content;
                }
            }
            make_folder(game, without_strays);
            expected_run = run_program(game, program, next_args, next_input);
            expected = read_folder(game);
        }
        for (const std::string& name : not_yet) {
            expected[name] = {};  // left as it was
        }
        make_folder(game, state);
        const program_run next = run_program(game, program, next_args, next_input);
        const folder_contents after = read_folder(game);
        if (!mixed.empty() || after != expected || next.status != expected_run.status ||
            (!resets && (next.out != expected_run.out || next.err != expected_run.err))) {
            ++broken;
            ADD_FAILURE() << s.name << ": a power cut can leave\n"
                          << shown(state) << (mixed.empty() ? "" : mixed + "\n")
                          << "and the next run (status " << next.status << ", " << next.err
                          << ") leaves\n"
                          << shown(after) << "where it should leave\n"
                          << shown(expected) << difference(after, expected);
        }
    }
}

// And two saves that failed calls would tell nothing new of: one over an
// empty file, which grows it as one over a short file does (an empty file
// whose status cannot be queried is loaded, and reading its no bytes
// fails); one over a file named in lower case, which keeps its name (a
// folder that cannot be listed holds only the exact name).
std::vector<scenario> power_cut_scenarios() {
    std::vector<scenario> all = saves_and_resets();
    all.push_back({"edit_and_save_an_empty_file", "cfgedit", {}, "3\n7\n", {{"QELD.CFG", {}}}});
    all.push_back({"edit_and_save_a_short_lower_case_file",
                   "cfgedit",
                   {},
                   "3\n7\n",
                   {{"qeld.cfg", {0, 1, 0}}}});
    return all;
}

INSTANTIATE_TEST_SUITE_P(scenarios, power_cut, ::testing::ValuesIn(power_cut_scenarios()),
                         [](const ::testing::TestParamInfo<scenario>& info) {
                             return info.param.name;
                         });

}  // namespace
