/*
 * Tests find_file_any_case by filling the current folder with each case's files and folders,
 * asking for QELD.CFG, and then emptying the folder for the next case. The cases cover an exact
 * name winning over its variants, the byte-order pick among variants, a folder of the name, and
 * near-miss names that leave the asked name returned unchanged. Cases that need two names
 * differing only in case are skipped on Windows.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "filelib/filelib.h"
#include "tests/support/scratch.h"

namespace {

using any_case_test = in_scratch_test;

struct lookup_case {
    const char* title;
    std::vector<std::string> files;
    std::vector<std::string> folders;
    const char* found;  // for QELD.CFG
    // Names that differ only in case, side by side: Windows folders cannot
    // hold them (the end-to-end tests make them natively, for Wine).
    bool needs_case_sensitive_folder;
};

// QELD.CF is too short, QELD.CFG.BAK too long and QELD_CFG differs in a non-letter, so none match.
// In the last case 'Q' sorts before 'q', so Qeld.cfg comes before qELD.cfg and qeld.cfg.
const std::vector<lookup_case> lookup_cases = {
    {"exact name", {"QELD.CFG", "PARTY.VLK"}, {}, "QELD.CFG", false},
    {"lower case", {"qeld.cfg", "party.vlk"}, {}, "qeld.cfg", false},
    {"mixed case", {"Qeld.Cfg"}, {}, "Qeld.Cfg", false},
    {"a folder of the name", {}, {"qeld.cfg"}, "qeld.cfg", false},
    {"no such file", {"QELD.CF", "QELD.CFG.BAK", "QELD_CFG", "xqeld.cfg"}, {}, "QELD.CFG", false},
    {"exact name beside variants", {"qeld.cfg", "QELD.CFG", "Qeld.cfg"}, {}, "QELD.CFG", true},
    {"variants: the first in byte order",
     {"qeld.cfg", "qELD.cfg", "Qeld.cfg"},
     {},
     "Qeld.cfg",
     true},
};

TEST_F(any_case_test, finds_the_file_the_game_would_read) {
    for (const auto& c : lookup_cases) {
#ifdef _WIN32
        if (c.needs_case_sensitive_folder) {
            continue;
        }
#endif
        for (const auto& name : c.files) {
            write_bytes(name, {1});
        }
        for (const auto& name : c.folders) {
            std::filesystem::create_directory(name);
        }
        EXPECT_EQ(find_file_any_case("QELD.CFG"), c.found) << c.title;
        // Cleared with remove_all because a case may leave a folder, so the next case starts with
        // nothing left behind.
        for (const auto& entry : std::filesystem::directory_iterator(".")) {
            std::filesystem::remove_all(entry.path());
        }
    }
}

}  // namespace
