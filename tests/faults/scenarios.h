// The runs of the tools that the fault tests put through failed calls, kills
// and power cuts: every kind of save and reset, from a game folder made for
// each.
#ifndef TESTS_FAULTS_SCENARIOS_H
#define TESTS_FAULTS_SCENARIOS_H

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/scratch.h"

struct scenario {
    const char* name;
    const char* program;  // "cfgedit" or "mapreset"
    std::vector<std::string> args;
    std::string input;
    folder_contents before;
};

void PrintTo(const scenario& s, std::ostream* out);

// The program a scenario runs: the one built here, or the one QELD_CFGEDIT
// or QELD_MAPRESET names (an older build, to see a test fail on it).
std::string program_path(const char* program);

// Every save of cfgedit's and every reset of mapreset's, and a run of each
// that writes nothing.
std::vector<scenario> saves_and_resets();

// The saves and resets, and two saves more that only a power cut tells
// anything new of: over an empty file, and over a file named in lower case.
std::vector<scenario> power_cut_scenarios();

// A game folder made anew with the files given.
void make_folder(const std::filesystem::path& folder, const folder_contents& files);

// A text file's lines: a trace's calls.
std::vector<std::string> read_lines(const std::filesystem::path& path);

// True when the world file's monster positions (their columns and rows) are
// all 0, as a reset leaves them: every slot then names the map's first
// tile, and a second reset writes there what a first left alone.
bool monster_positions_cleared(const folder_contents& files);

#endif
