// The terminal's second start under the Wine launcher, tried with a stand-in
// launcher: only a start that ended with status 1 and showed nothing is made
// again, once; a real ending of status 1 stands.
#include "tests/support/terminal.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <ostream>
#include <string>

#include "tests/support/scratch.h"

namespace {

struct plan_case {
    const char* name;
    const char* plan;  // one word per start: quiet (status 1, nothing shown), said, ok
    int status;
    const char* shown;  // the last start's
    int starts;
};

void PrintTo(const plan_case& c, std::ostream* out) { *out << c.name; }

class terminal_test : public scratch_test, public testing::WithParamInterface<plan_case> {};

TEST_P(terminal_test, starts_again_only_what_wine_did_not_start) {
    if (const std::string refused = pseudo_terminal_refused(); !refused.empty()) {
        GTEST_SKIP() << refused;
    }
    const plan_case& c = GetParam();
    const std::filesystem::path launcher = file("launcher.sh");
    std::ofstream(launcher) << "#!/bin/sh\n"
                               "n=$(($(cat starts 2>/dev/null || echo 0) + 1))\n"
                               "echo $n >starts\n"
                               "set -- $PLAN\n"
                               "shift $((n - 1))\n"
                               "case ${1:-ok} in\n"
                               "  quiet) exit 1 ;;\n"
                               "  said) echo 'a word'; exit 1 ;;\n"
                               "  ok) echo 'loaded'; exit 0 ;;\n"
                               "esac\n";
    std::filesystem::permissions(launcher, std::filesystem::perms::owner_all);
    ::setenv("QELD_LAUNCHER", launcher.c_str(), 1);
    ::setenv("QELD_TARGET_SYSTEM", "Windows", 1);
    ::setenv("PLAN", c.plan, 1);

    terminal_session session = start_on_terminal(dir, "prog.exe", {});
    EXPECT_EQ(finish(session), c.status) << seen(session);
    EXPECT_EQ(session.shown, c.shown);
    std::string starts;
    std::ifstream(file("starts")) >> starts;
    EXPECT_EQ(starts, std::to_string(c.starts));
}

INSTANTIATE_TEST_SUITE_P(
    plans, terminal_test,
    testing::Values(plan_case{"loaded", "ok", 0, "loaded\n", 1},
                    plan_case{"loaded_the_second_time", "quiet ok", 0, "loaded\n", 2},
                    plan_case{"never_loaded", "quiet quiet", 1, "", 2},
                    plan_case{"said_a_word", "said ok", 1, "a word\n", 1}),
    [](const testing::TestParamInfo<plan_case>& info) { return std::string(info.param.name); });

}  // namespace
