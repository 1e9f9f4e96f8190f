// Under Wine, the Windows programs' calls into Windows show in Wine's relay
// trace: each game file they write must be flushed to the device
// (FlushFileBuffers) after its last write and before it is closed, and a new
// file must be moved into place with write-through, then flushed once more
// under its new name (on FAT32 the folder entry holds its place and size,
// which the move alone leaves in the cache). On Linux the fault-injection
// test shows the same with strace.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/e2e_case.h"
#include "tests/support/run_program.h"
#include "tests/support/scratch.h"

namespace {

struct relay_extras {
    const char* variable;              // names the Windows program
    std::vector<std::string> written;  // the game files that must be synced
};

using relay_case = e2e_case<relay_extras>;

const std::regex opened_call(R"re(Call KERNEL32\.CreateFileW\([0-9a-f]+ L"([^"]+)")re");
const std::regex opened_return(R"re(Ret  KERNEL32\.CreateFileW\(\) retval=([0-9a-f]+))re");
const std::regex handle_call(
    R"re(Call KERNEL32\.(WriteFile|FlushFileBuffers|CloseHandle)\(([0-9a-f]+))re");
const std::regex moved(
    R"re(Call KERNEL32\.MoveFileExW\([0-9a-f]+ L"([^"]+)",[0-9a-f]+ L"([^"]+)",([0-9a-f]+)\))re");

constexpr unsigned long move_write_through = 0x8;

// What went wrong with the game files' syncing, as the relay trace shows it.
std::vector<std::string> unsynced(const std::string& relay, const relay_case& c) {
    std::map<std::string, std::string> file_of;   // open handle: file name
    std::map<std::string, bool> dirty;            // file name: written, not flushed
    std::map<std::string, bool> synced;           // file name: flushed at least once
    std::map<std::string, bool> moved_unflushed;  // file name: moved there, not flushed since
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
                moved_unflushed[file->second] = false;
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
            moved_unflushed[m[2]] = true;
            for (auto& [handle, name] : file_of) {
                if (name == m[1]) {
                    name = m[2];  // the handle is now the moved file's
                }
            }
        }
    }
    for (const auto& name : c.extras.written) {
        if (!synced[name]) {
            found.push_back(name + " never flushed to the device");
        } else if (moved_unflushed[name]) {
            found.push_back(name + " not flushed after it was moved into place");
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
        run_program(dir, program_under_test(c.extras.variable, ""), c.args, c.input, relay);
    expect_outcome(c, run, dir);
    for (const auto& fault : unsynced(run.err, c)) {
        ADD_FAILURE() << fault;
    }
}

// What the programs print and leave is the other tests' to look at: here
// standard error holds the relay trace.
// Laid out by hand, as it reads best: clang-format would pack or spread it.
// clang-format off
const std::vector<relay_case> relay_cases = {
    {"save_in_place", {{"QELD.CFG", {0, 1, 0}}}, {}, "3\n7\n", std::nullopt, std::nullopt, 0,
     std::nullopt, {"QELD_CFGEDIT", {"QELD.CFG"}}},
    {"defaults_into_a_new_file", {}, {"--gen-defaults"}, "", std::nullopt, std::nullopt, 0,
     std::nullopt, {"QELD_CFGEDIT", {"QELD.CFG"}}},
    {"reset", {{"PARTY.VLK", bytes(16, 0)}, {"VELDARA.VLK", sample_world()}}, {}, "",
     std::nullopt, std::nullopt, 0, std::nullopt, {"QELD_MAPRESET", {"PARTY.VLK", "VELDARA.VLK"}}},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(programs, sync_under_wine, ::testing::ValuesIn(relay_cases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
