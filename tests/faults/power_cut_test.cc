// The power goes at any instant of a save or a reset: each scenario's run is
// traced, every state the device may then hold is worked out from the trace
// (power_cut_states.h says how), and each is checked as the player would
// meet it at the next start (power_cut_rules.h).
//
// The programs are those built here, or those that QELD_CFGEDIT and
// QELD_MAPRESET name (scenarios.h).
#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <set>
#include <string>
#include <vector>

#include "tests/faults/power_cut_rules.h"
#include "tests/faults/power_cut_states.h"
#include "tests/faults/scenarios.h"
#include "tests/support/run_program.h"
#include "tests/support/scratch.h"

namespace {

namespace fs = std::filesystem;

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

    const power_cut_run run = prepare_power_cut_run(s, good_files, game);
    std::cout << s.name << ": " << states.any_instant.size() << " states\n";
    int broken = 0;
    for (const folder_contents& state : states.any_instant) {
        if (broken == 3) {
            break;  // enough to see the fault
        }
        const bool before_the_end = states.after_the_end.count(state) == 0;
        const std::string problem = broken_rules(run, state, before_the_end);
        if (!problem.empty()) {
            ++broken;
            ADD_FAILURE() << s.name << ": " << problem;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(scenarios, power_cut, ::testing::ValuesIn(power_cut_scenarios()),
                         [](const ::testing::TestParamInfo<scenario>& info) {
                             return info.param.name;
                         });

}  // namespace
