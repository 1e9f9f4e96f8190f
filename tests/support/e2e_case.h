// A row of an end-to-end table: a run of a tool in a game folder made for it,
// and what must come of it. POSIX only, as run_program is.
#ifndef TESTS_SUPPORT_E2E_CASE_H
#define TESTS_SUPPORT_E2E_CASE_H

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/run_program.h"
#include "tests/support/scratch.h"

struct no_extras {};

// A table that needs more for its runs than the folder, the arguments and the
// input (which program, the files' modes, a program that holds a file) gives
// its own struct as Extras, and finds it in `extras`.
template <typename Extras = no_extras>
struct e2e_case {
    const char* name;  // the test's name: letters, digits and underscores
    folder_contents before;
    std::vector<std::string> args;
    std::string input;
    // What the run must print and leave; none: the table does not look at it.
    std::optional<std::string> out;
    std::optional<std::string> err;
    int status;  // as the shell sees it: 255 for exit(-1)
    std::optional<folder_contents> after;
    Extras extras = {};
};

// GoogleTest shows a case by its name when it lists the tests or one fails,
// rather than as the bytes of the struct.
template <typename Extras>
void PrintTo(const e2e_case<Extras>& c, std::ostream* out) {
    *out << c.name;
}

// Checks the run, and the folder it ran in, against what the case expects.
template <typename Extras>
void expect_outcome(const e2e_case<Extras>& c, const program_run& run,
                    const std::filesystem::path& folder) {
    if (c.out) {
        EXPECT_EQ(run.out, *c.out);
    }
    if (c.err) {
        EXPECT_EQ(run.err, *c.err);
    }
    EXPECT_EQ(run.status, c.status);
    if (c.after) {
        EXPECT_EQ(read_folder(folder), *c.after);
    }
}

#endif
