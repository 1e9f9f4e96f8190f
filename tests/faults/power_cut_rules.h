// The rules a game folder must keep after a power cut, however the states
// were found (worked out from a trace, or rebuilt from a real kernel's log
// of its writes), each checked as the player would meet it at the next
// start:
// - each game file holds its old bytes or its new ones (the world file
//   excepted: a reset edits it in place, and the next run completes it), or,
//   before the run's end, a file new to the folder may be empty, as not
//   there yet (not_there_yet in power_cut_rules.cc says why);
// - the next run of the real program makes up for the cut: mapreset ends 0
//   with the world of one uninterrupted reset (of two, where the monsters'
//   positions were already cleared, as a second reset gives); cfgedit, quit
//   without saving, clears away what the save left beside the settings and
//   does all else as it would without it;
// - once a run has ended 0, the device holds its new files and nothing else.
#ifndef TESTS_FAULTS_POWER_CUT_RULES_H
#define TESTS_FAULTS_POWER_CUT_RULES_H

#include <filesystem>
#include <string>

#include "tests/faults/scenarios.h"
#include "tests/support/scratch.h"

// A scenario's run, as the rules need it: the folder before it, the folder
// its uninterrupted run left, and a scratch folder to run the next start in.
struct power_cut_run {
    const scenario* s = nullptr;
    folder_contents good;
    folder_contents twice;  // what a second reset leaves (mapreset only)
    std::filesystem::path game;
};

// Runs the scenario's program once more on what its run left, as the rules
// need for a reset (with its own program, as program_path finds it).
power_cut_run prepare_power_cut_run(const scenario& s, const folder_contents& good,
                                    const std::filesystem::path& game);

// What a state that a power cut left at an instant of the run breaks, said
// for a failure's message; empty when it keeps the rules. before_the_end
// tells a state that no cut after the run's end leaves.
std::string broken_rules(const power_cut_run& run, const folder_contents& state,
                         bool before_the_end);

// The files of a folder, each with its first bytes in hexadecimal.
std::string shown(const folder_contents& files);

#endif
