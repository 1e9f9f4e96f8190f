// Under Wine, the Windows programs' calls into Windows show in Wine's relay
// trace: each game file they write must be flushed to the device
// (FlushFileBuffers) after its last write and before it is closed, and a new
// file must be moved into place with write-through. On Linux the
// fault-injection test shows the same with strace.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/run_program.h"
#include "tests/support/scratch.h"

namespace {

struct relay_case {
    const char* name;
    const char* variable;  // names the Windows program
    std::vector<std::string> args;
    std::string input;
    folder_contents before;
    std::vector<std::string> written;  // the game files that must be synced
};

void PrintTo(const relay_case& c, std::ostream* os) { *os << c.name; }

const std::regex opened_call(R"re(Call KERNEL32\.CreateFileW\([0-9a-f]+ L"([^"]+)")re");
const std::regex opened_return(R"re(Ret  KERNEL32\.CreateFileW\(\) retval=([0-9a-f]+))re");
const std::regex handle_call(
    R"re(Call KERNEL32\.(WriteFile|FlushFileBuffers|CloseHandle)\(([0-9a-f]+))re");
const std::regex moved(
    R"re(Call KERNEL32\.MoveFileExW\([0-9a-f]+ L"([^"]+)",[0-9a-f]+ L"([^"]+)",([0-9a-f]+)\))re");

constexpr unsigned long move_write_through = 0x8;

// What went wrong with the game files' syncing, as the relay trace shows it.
std::vector<std::string> unsynced(const std::string& relay, const relay_case& c) {
    std::map<std::string, std::string> file_of;  // open handle: file name
    std::map<std::string, bool> dirty;           // file name: written, not flushed
    std::map<std::string, bool> synced;          // file name: flushed at least once
    std::string opening;
    std::vector<std::string> found;
    std::istringstream lines(relay);
    for (std::string line; std::getline(lines, line);) {
        std::smatch m;
        if (std::regex_search(line, m, opened_call)) {
            opening = m[1];
        } else if (std::regex_search(line, m, opened_return)) {
            file_of[m[1]] = opening;
        } else if (std::regex_search(line, m, handle_call)) {
            const auto file = file_of.find(m[2]);
            if (file == file_of.end()) {
                continue;  // a console or a pipe
            }
            if (m[1] == "WriteFile") {
                dirty[file->second] = true;
            } else if (m[1] == "FlushFileBuffers") {
                dirty[file->second] = false;
                synced[file->second] = true;
            } else {
                if (dirty[file->second]) {
                    found.push_back(file->second + " closed with writes not flushed");
                }
                file_of.erase(file);
            }
        } else if (std::regex_search(line, m, moved)) {
            if ((std::stoul(m[3], nullptr, 16) & move_write_through) == 0) {
                found.push_back(std::string(m[2]) + " moved into place without write-through");
            }
            synced[m[2]] = synced[m[1]] && !dirty[m[1]];
        }
    }
    for (const auto& name : c.written) {
        if (!synced[name]) {
            found.push_back(name + " never flushed to the device");
        }
    }
    return found;
}

bytes sample_world() {
    bytes world(4648, 0x01);
    world[10] = 0x28;  // a ship
    return world;
}

class sync_under_wine : public scratch_test, public ::testing::WithParamInterface<relay_case> {};

TEST_P(sync_under_wine, every_written_game_file_is_flushed_to_the_device) {
    const relay_case& c = GetParam();
    const char* const launcher = std::getenv("QELD_LAUNCHER");
    if (!windows_programs() || launcher == nullptr) {
        GTEST_SKIP() << "Windows programs under Wine only";
    }
    fill_folder(dir, c.before);
    run_options relay;
    relay.wrapper = {"env", "WINEDEBUG=+relay", launcher};
    const program_run run =
        run_program(dir, program_under_test(c.variable, ""), c.args, c.input, relay);
    EXPECT_EQ(run.status, 0);
    for (const auto& fault : unsynced(run.err, c)) {
        ADD_FAILURE() << fault;
    }
}

INSTANTIATE_TEST_SUITE_P(
    programs, sync_under_wine,
    ::testing::Values(
        relay_case{
            "save_in_place", "QELD_CFGEDIT", {}, "3\n7\n", {{"QELD.CFG", {0, 1, 0}}}, {"QELD.CFG"}},
        relay_case{
            "defaults_into_a_new_file", "QELD_CFGEDIT", {"--gen-defaults"}, "", {}, {"QELD.CFG"}},
        relay_case{"reset",
                   "QELD_MAPRESET",
                   {},
                   "",
                   {{"PARTY.VLK", bytes(16, 0)}, {"VELDARA.VLK", sample_world()}},
                   {"PARTY.VLK", "VELDARA.VLK"}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
