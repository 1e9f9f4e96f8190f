// The runs of the tools that the fault tests put through failed calls, kills
// and power cuts: every kind of save and reset, from a game folder made for
// each.
#ifndef TESTS_FAULTS_SCENARIOS_H
#define TESTS_FAULTS_SCENARIOS_H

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

// The built program a scenario runs.
std::string program_path(const char* program);

// Every save of cfgedit's and every reset of mapreset's, and a run of each
// that writes nothing.
std::vector<scenario> saves_and_resets();

#endif
