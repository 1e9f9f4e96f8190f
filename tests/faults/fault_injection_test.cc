// Fails the built programs' system calls one at a time, under strace, and
// checks that the tools keep their promise: a file operation succeeds, or the
// process ends with a report that names the file and the reason, and nothing
// is lost beyond what the report says.
//
// For each scenario a run without a fault is traced first. Every system call
// from the program's first touch of a game file (or of the folder it lists to
// find one) or a standard stream on, but for the calls that never return
// (exit_group), is then failed in a run of its own, from the same game
// folder: with EIO, writes also with ENOSPC and opens also with EACCES; a
// request for memory (brk) fails the one way it can, by leaving the
// program's break where it was. The dynamic loader's calls before the first
// touch could only end the process with status 127.
//
// A run can also be cut short at any instant (Ctrl-C, a closed window, a dead
// battery): the program is killed on entry to each of those calls in turn,
// and what it leaves must be the old files or the new ones, never a mix that
// the game cannot read, and one more run must finish the job. And a run
// without a fault must have synced every game file it wrote to the device
// before it ended.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <map>
#include <ostream>
#include <regex>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "tests/faults/scenarios.h"
#include "tests/support/run_program.h"
#include "tests/support/scratch.h"

namespace {

namespace fs = std::filesystem;

struct error_kind {
    const char* name;  // as strace spells it
    int number;
};

constexpr error_kind eio{"EIO", EIO};
constexpr error_kind enospc{"ENOSPC", ENOSPC};
constexpr error_kind eacces{"EACCES", EACCES};

// One failed call: the occurrence-th call of the system call, counted from
// the program's start, as strace's "when" counts.
struct injection {
    std::string syscall;
    int occurrence;
    std::string fault;           // how strace fails it: "error=EIO", "retval=..."
    int error_number;            // the errno the program sees, or 0
    std::string call;            // the call as the run without a fault made it
    bool makes_durable = false;  // a sync, or the folder's open to sync a rename
};

const std::vector<std::string> messages = {
    "Could not open file",      "Could not reopen file",   "Cannot close file",
    "Could not read from file", "Could not write to file", "Could not seek through file",
    "Invalid file size",
};

// The game folder is listed to find each game file: that is its first touch.
const std::regex game_file_touch(
    R"re("(QELD\.CFG|PARTY\.VLK|VELDARA\.VLK)"|^openat\(AT_FDCWD, "\.",)re");
const std::regex stream_touch(
    R"re(^(read|readv|pread64|write|writev|pwrite64|lseek|ioctl|fcntl|fstat|newfstatat|close|dup2|dup3)\([012],)re");
const std::regex output_write(R"re(^(write|writev|pwrite64)\([12],)re");
const std::regex input_read(R"re(^(read|readv|pread64)\(0,)re");
const std::regex name_status_query(
    R"re(^(newfstatat|statx|stat|lstat)\(AT_FDCWD, "(QELD\.CFG|PARTY\.VLK|VELDARA\.VLK)")re");
const std::regex syscall_name(R"re(^([a-z_0-9]+)\()re");
const std::regex sync_call(R"re(^(fsync|fdatasync|syncfs|sync)\()re");
const std::regex folder_open(R"re(^openat\(AT_FDCWD, "[^"]*", [^)]*O_DIRECTORY)re");
const std::regex file_system_synced(R"re(^syncfs\(\d+\) += 0)re");
const std::regex rename_call(R"re(^rename(at2?)?\(.*\) += 0)re");
const std::regex break_result(R"re(^brk\((NULL|0x[0-9a-f]+)\) += (0x[0-9a-f]+))re");

bool matches(const std::string& call, const std::regex& pattern) {
    return std::regex_search(call, pattern);
}

bool touches_the_game(const std::string& call) {
    return matches(call, game_file_touch) || matches(call, stream_touch);
}

// A call of a traced run, numbered as strace's "when" counts: the
// occurrence-th call of its name, from the program's start.
struct numbered_call {
    std::string syscall;
    int occurrence;
    std::string call;
    bool touched;  // at or after the program's first touch of the game
};

std::vector<numbered_call> numbered_calls(const std::vector<std::string>& trace) {
    std::vector<numbered_call> calls;
    std::map<std::string, int> seen;
    bool touched = false;
    for (const auto& call : trace) {
        std::smatch name;
        if (std::regex_search(call, name, syscall_name)) {
            touched = touched || touches_the_game(call);
            calls.push_back({name[1], ++seen[name[1]], call, touched});
        }
    }
    return calls;
}

// The calls that never return to the program: it has no failure of theirs
// to see or report. A tracer that fails one anyway (strace 6.13 and later
// fail exit_group) leaves it running past its own end, into glibc's abort
// instruction.
constexpr std::array<std::string_view, 2> calls_that_never_return = {"exit", "exit_group"};

bool never_returns(const std::string& syscall) {
    return std::find(calls_that_never_return.begin(), calls_that_never_return.end(), syscall) !=
           calls_that_never_return.end();
}

// Every call worth failing in a traced run, with the errors to fail it with.
std::vector<injection> injections_for(const std::vector<std::string>& trace) {
    std::vector<injection> found;
    std::string program_break;
    bool renamed = false;
    for (const auto& [syscall, occurrence, call, touched] : numbered_calls(trace)) {
        renamed = renamed || matches(call, rename_call);
        std::smatch moved;
        if (std::regex_search(call, moved, break_result)) {
            // The kernel never fails brk with an error number: it leaves the
            // break where it was, and malloc turns to mmap. That is the
            // failure to make, where memory is asked for; a query (NULL)
            // cannot fail.
            if (touched && moved[1] != "NULL" && !program_break.empty()) {
                const auto unchanged = std::stoull(program_break, nullptr, 16);
                found.push_back(
                    {"brk", occurrence, "retval=" + std::to_string(unchanged), 0, call});
            }
            program_break = moved[2];
            continue;
        }
        if (!touched || never_returns(syscall)) {
            continue;
        }
        std::vector<error_kind> errors = {eio};
        if (syscall == "write" || syscall == "writev" || syscall == "pwrite64") {
            errors.push_back(enospc);
        }
        if (syscall == "openat" || syscall == "open" || syscall == "creat") {
            errors.push_back(eacces);
        }
        const bool makes_durable =
            matches(call, sync_call) || (renamed && matches(call, folder_open));
        for (const auto& error : errors) {
            found.push_back({syscall, occurrence, std::string("error=") + error.name, error.number,
                             call, makes_durable});
        }
    }
    return found;
}

// Every call to kill the program on entry to: each from its first touch of
// the game on.
std::vector<numbered_call> kill_points_for(const std::vector<std::string>& trace) {
    std::vector<numbered_call> found = numbered_calls(trace);
    found.erase(std::remove_if(found.begin(), found.end(),
                               [](const numbered_call& call) { return !call.touched; }),
                found.end());
    return found;
}

// The world file is edited in place, a byte here and there; it is the only
// game file that a run cut short may leave part old, part new.
const std::string world_file = "VELDARA.VLK";

// What no failure and no kill may leave of a game file (one that the folder
// held before or the run without a fault left): anything but its old bytes or
// its new, where the world's bytes may each be either.
std::vector<std::string> damage(const folder_contents& before, const folder_contents& good,
                                const folder_contents& after) {
    std::vector<std::string> found;
    std::map<std::string, bool> game_files;
    for (const auto* files : {&before, &good}) {
        for (const auto& [name, content] : *files) {
            game_files[name] = true;
        }
    }
    for (const auto& [name, unused] : game_files) {
        const auto old_file = before.find(name);
        const auto new_file = good.find(name);
        const auto left = after.find(name);
        if (left == after.end()) {
            if (old_file != before.end()) {
                found.push_back(name + " disappeared");
            }
            continue;
        }
        const bool is_old = old_file != before.end() && left->second == old_file->second;
        const bool is_new = new_file != good.end() && left->second == new_file->second;
        if (is_old || is_new) {
            continue;
        }
        if (name != world_file || old_file == before.end() || new_file == good.end() ||
            left->second.size() != old_file->second.size()) {
            found.push_back(name + " is neither its old bytes nor its new");
            continue;
        }
        for (std::size_t i = 0; i < left->second.size(); ++i) {
            if (left->second[i] != old_file->second[i] && left->second[i] != new_file->second[i]) {
                found.push_back(name + " has a byte neither run left at offset " +
                                std::to_string(i));
                break;
            }
        }
    }
    return found;
}

// The files that neither the old folder nor the run without a fault has.
std::vector<std::string> strays(const folder_contents& before, const folder_contents& good,
                                const folder_contents& after) {
    std::vector<std::string> found;
    for (const auto& [name, content] : after) {
        if (before.count(name) == 0 && good.count(name) == 0) {
            found.push_back(name);
        }
    }
    return found;
}

// The new file that a save of a QELD.CFG it did not load writes first.
const std::string replacement_file = "QELD.CFG.cfgedit-new";

// A failure's report: "<file>: <message>", then, when the system gave a
// reason, "<file>: <the injected error's text>".
std::string report_fault(const std::string& err, int error_number) {
    std::vector<std::string> lines;
    std::istringstream in(err);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    if (lines.empty() || lines.size() > 2 || err.back() != '\n') {
        return "the report is not one or two lines";
    }
    const auto colon = lines[0].find(": ");
    const std::string file = lines[0].substr(0, colon);
    if (colon == std::string::npos || (file != "QELD.CFG" && file != replacement_file &&
                                       file != "PARTY.VLK" && file != "VELDARA.VLK")) {
        return "the report names no game file";
    }
    const std::string message = lines[0].substr(colon + 2);
    if (std::find(messages.begin(), messages.end(), message) == messages.end()) {
        return "the report's message is none of the tools'";
    }
    if (lines.size() == 2 &&
        (error_number == 0 || lines[1] != file + ": " + std::strerror(error_number))) {
        return "the reason is not the injected error's";
    }
    return "";
}

// strace shares the program's standard error, and may note there how it
// reads an injection (a return value wider than 32 bits, say) before the
// program starts.
std::string without_tracer_notes(const std::string& err) {
    const std::string tracer = std::string(STRACE_PROGRAM) + ": ";
    std::string kept;
    std::istringstream in(err);
    for (std::string line; std::getline(in, line);) {
        if (line.rfind(tracer, 0) != 0) {
            kept += line + (in.eof() ? "" : "\n");
        }
    }
    return kept;
}

// Runs a scenario's program under strace in a fresh game folder, with the
// trace in trace_file.
program_run run_traced(const scenario& s, const fs::path& game, const fs::path& trace_file,
                       const std::vector<std::string>& strace_options) {
    make_folder(game, s.before);
    run_options options;
    // A program that hangs is a fault too: it is ended, with status 124.
    // Without address randomisation every run asks for memory at the same
    // addresses, so that a failed brk can return the break of the run without
    // a fault.
    // Laid out by hand, as it reads best: clang-format would pack or spread it.
    // clang-format off
    options.wrapper = {"timeout", "-k",  "5",  "60",         "setarch", "-R", STRACE_PROGRAM,
                       "-o",      trace_file.string(), "-qq", "-e",      "signal=none"};
    // clang-format on
    options.wrapper.insert(options.wrapper.end(), strace_options.begin(), strace_options.end());
    program_run run = run_program(game, program_path(s.program), s.args, s.input, options);
    run.err = without_tracer_notes(run.err);
    return run;
}

// The occurrence of the first call in the trace that matches, as strace's
// "when" counts it among the calls of its name; 0 when none matches.
int occurrence_of(const std::vector<std::string>& trace, const std::string& syscall,
                  const std::regex& call) {
    int seen = 0;
    for (const auto& line : trace) {
        if (line.rfind(syscall + "(", 0) == 0) {
            ++seen;
            if (std::regex_search(line, call)) {
                return seen;
            }
        }
    }
    return 0;
}

class fault_injection : public scratch_test, public ::testing::WithParamInterface<scenario> {
protected:
    fs::path game() const { return dir / "game"; }
    fs::path trace_file() const { return dir / "trace"; }

    program_run run_traced(const std::vector<std::string>& strace_options) {
        return ::run_traced(GetParam(), game(), trace_file(), strace_options);
    }
};

TEST_P(fault_injection, every_failed_call_is_reported_or_harmless) {
    const scenario& s = GetParam();
    const program_run good = run_traced({});
    ASSERT_EQ(good.status, 0) << good.err;
    const folder_contents good_files = read_folder(game());
    const std::vector<injection> injections = injections_for(read_lines(trace_file()));
    ASSERT_FALSE(injections.empty());
    std::cout << s.name << ": " << injections.size() << " failed calls\n";

    for (const auto& fault : injections) {
        const std::string inject = "inject=" + fault.syscall + ":" + fault.fault +
                                   ":when=" + std::to_string(fault.occurrence);
        // A folder that cannot be opened is synced with its file system.
        const bool folder_refused = fault.makes_durable && fault.error_number == EACCES;
        const program_run run = run_traced(
            {"-e", "trace=" + fault.syscall + (folder_refused ? ",syncfs" : ""), "-e", inject});
        const folder_contents after = read_folder(game());
        SCOPED_TRACE(std::string(s.name) + ": " + fault.call + " failing with " + fault.fault +
                     "\nstdout:\n" + run.out + "stderr:\n" + run.err);

        const std::vector<std::string> trace = read_lines(trace_file());
        ASSERT_TRUE(std::any_of(trace.begin(), trace.end(), [](const std::string& line) {
            return line.find("(INJECTED)") != std::string::npos;
        })) << "strace failed no call: the traces disagree";

        for (const auto& fault : damage(s.before, good_files, after)) {
            ADD_FAILURE() << fault;
        }
        for (const auto& name : strays(s.before, good_files, after)) {
            ADD_FAILURE() << name << " appeared";
        }
        if (folder_refused) {
            EXPECT_EQ(run.status, 0) << "a folder that cannot be read is no failure";
            EXPECT_TRUE(after == good_files) << "the files differ from the run without a fault";
            EXPECT_TRUE(std::any_of(trace.begin(), trace.end(), [](const std::string& line) {
                return matches(line, file_system_synced);
            })) << "the rename was not synced with the file system";
            // And where that fails too, the save has failed.
            const program_run unsynced =
                run_traced({"-e", "trace=" + fault.syscall + ",syncfs", "-e", inject, "-e",
                            "inject=syncfs:error=EIO"});
            EXPECT_EQ(unsynced.status, 255);
            EXPECT_EQ(unsynced.err, "QELD.CFG: Cannot close file\nQELD.CFG: " +
                                        std::string(std::strerror(EIO)) + "\n");
        } else if (fault.makes_durable) {
            // Bytes or a name that may not be on the device: never a success.
            EXPECT_EQ(run.status, 255);
            EXPECT_EQ(report_fault(run.err, fault.error_number), "");
            EXPECT_TRUE(run.err.find(": Cannot close file\n") != std::string::npos ||
                        run.err.find(": Could not write to file\n") != std::string::npos)
                << "a failed sync is reported as the close it belongs to, or as the writes "
                   "it was to make durable";
        } else if (matches(fault.call, name_status_query)) {
            // A status query by name only informs: the open that follows decides.
            EXPECT_EQ(run.status, 0);
            EXPECT_EQ(run.out, good.out);
            EXPECT_EQ(run.err, good.err);
            EXPECT_TRUE(after == good_files) << "the files differ from the run without a fault";
        } else if (run.status == 0) {
            if (matches(fault.call, input_read)) {
                // The input ends there, as at its end: the player quits unsaved.
                EXPECT_TRUE(after == s.before) << "the files changed without a save";
                EXPECT_EQ(run.out, good.out.substr(0, run.out.size()));
            } else {
                EXPECT_TRUE(after == good_files) << "the files differ from the run without a fault";
                if (!matches(fault.call, output_write)) {
                    EXPECT_EQ(run.out, good.out);
                    EXPECT_EQ(run.err, good.err);
                }
            }
        } else if (run.status == 255) {
            EXPECT_EQ(report_fault(run.err, fault.error_number), "");
        } else {
            ADD_FAILURE() << "ended with status " << run.status;
        }
    }
}

TEST_P(fault_injection, a_run_killed_at_any_call_loses_nothing) {
    const scenario& s = GetParam();
    const program_run good = run_traced({});
    ASSERT_EQ(good.status, 0) << good.err;
    const folder_contents good_files = read_folder(game());
    const std::vector<numbered_call> kill_points = kill_points_for(read_lines(trace_file()));
    ASSERT_FALSE(kill_points.empty());
    // A world reset twice: the second run writes the map's first tile.
    run_program(game(), program_path(s.program), s.args, s.input);
    const folder_contents twice_files = read_folder(game());
    std::cout << s.name << ": " << kill_points.size() << " kills\n";

    for (const auto& point : kill_points) {
        const std::string inject =
            "inject=" + point.syscall + ":signal=KILL:when=" + std::to_string(point.occurrence);
        const program_run run = run_traced({"-e", "trace=" + point.syscall, "-e", inject});
        const folder_contents killed = read_folder(game());
        SCOPED_TRACE(std::string(s.name) + ": killed on entry to " + point.call);
        ASSERT_EQ(run.status, 128 + SIGKILL) << "the run was not killed: the traces disagree";
        for (const auto& fault : damage(s.before, good_files, killed)) {
            ADD_FAILURE() << fault;
        }

        const program_run next = run_program(game(), program_path(s.program), s.args, s.input);
        const folder_contents after = read_folder(game());
        EXPECT_EQ(next.status, 0) << next.err;
        for (const auto& name : strays(s.before, good_files, after)) {
            ADD_FAILURE() << name << " is still there after the next run";
        }
        if (std::string(s.program) == "mapreset") {
            // One more run finishes the reset.
            const bool twice =
                monster_positions_cleared(killed) && !monster_positions_cleared(s.before);
            EXPECT_TRUE(after == (twice ? twice_files : good_files))
                << "the next run does not finish the reset as "
                << (twice ? "a second run" : "one run") << " would";
        }
    }
}

// The calls that write a game file, sync it, rename it, or sync the folder
// that holds it, as strace -y shows them: each descriptor with its path.
const std::regex written(R"re(^(write|writev|pwrite64|pwritev2?)\(\d+<([^>]+)>)re");
const std::regex synced(R"re(^(fsync|fdatasync)\(\d+<([^>]+)>\) += 0)re");
const std::regex renamed(R"re(^rename(at2?)?\(.*"([^"]+)", .*"([^"]+)".*\) += 0)re");

TEST_P(fault_injection, every_written_game_file_is_on_the_device_before_the_end) {
    const scenario& s = GetParam();
    const program_run good = run_traced({"-y"});
    ASSERT_EQ(good.status, 0) << good.err;
    const std::string folder = fs::canonical(game()).string();
    // What each file in the game folder holds that is not yet on the device:
    // written bytes, or its name (a rename, which lives in the folder).
    std::map<std::string, bool> unsynced_bytes;
    std::map<std::string, bool> unsynced_name;
    const auto in_folder = [&](const std::string& path, std::string& name) {
        if (path.rfind(folder + "/", 0) != 0) {
            return false;
        }
        name = path.substr(folder.size() + 1);
        return true;
    };
    for (const auto& call : read_lines(trace_file())) {
        std::smatch found;
        std::string name;
        if (std::regex_search(call, found, written) && in_folder(found[2], name)) {
            unsynced_bytes[name] = true;
        } else if (std::regex_search(call, found, synced)) {
            if (found[2] == folder) {
                unsynced_name.clear();
            } else if (in_folder(found[2], name)) {
                unsynced_bytes[name] = false;
            }
        } else if (std::regex_search(call, found, renamed)) {
            unsynced_bytes[found[3]] = unsynced_bytes[found[2]];
            unsynced_bytes.erase(found[2]);
            unsynced_name[found[3]] = true;
        }
    }
    const folder_contents good_files = read_folder(game());
    for (const auto& [name, content] : good_files) {
        const auto old_file = s.before.find(name);
        if (old_file != s.before.end() && old_file->second == content &&
            unsynced_bytes.count(name) == 0) {
            continue;  // never written
        }
        EXPECT_EQ(unsynced_bytes.count(name), 1u) << name << " changed, but no write to it shows";
        EXPECT_FALSE(unsynced_bytes[name]) << name << " was not synced after its last write";
        EXPECT_FALSE(unsynced_name[name]) << name << "'s folder was not synced after its rename";
    }
}

INSTANTIATE_TEST_SUITE_P(scenarios, fault_injection, ::testing::ValuesIn(saves_and_resets()),
                         [](const ::testing::TestParamInfo<scenario>& info) {
                             return info.param.name;
                         });

// A folder that cannot be listed holds, for the tools, only the exact names:
// cfgedit starts from the defaults and saves a new QELD.CFG, mapreset finds no
// PARTY.VLK. The same runs in a folder without the lower-case files show what
// to expect.
using unlisted_folder = scratch_test;

TEST_F(unlisted_folder, holds_only_the_exact_names) {
    const bytes stored = {0, 0, 1, 2, 1, 1};
    const bytes world(4648, 1);
    const std::regex listing(R"re(^(openat\(AT_FDCWD, "\.",|getdents64\())re");
    // Laid out by hand, as it reads best: clang-format would pack or spread it.
    // clang-format off
    for (const scenario& s :
         {scenario{"cfgedit", "cfgedit", {}, "7\n", {{"qeld.cfg", stored}}},
          scenario{"mapreset", "mapreset", {}, "", {{"party.vlk", bytes(16, 0)},
                                                   {"veldara.vlk", world}}}}) {
        // clang-format on
        scenario without = s;
        without.before.clear();
        const program_run expected = ::run_traced(without, dir / "game", dir / "trace", {});
        folder_contents expected_after = read_folder(dir / "game");
        expected_after.insert(s.before.begin(), s.before.end());

        ::run_traced(s, dir / "game", dir / "trace", {});
        const std::vector<std::string> trace = read_lines(dir / "trace");
        for (const char* syscall : {"openat", "getdents64"}) {
            const int occurrence = occurrence_of(trace, syscall, listing);
            ASSERT_NE(occurrence, 0) << s.name << " never lists its folder with " << syscall;
            const program_run run =
                ::run_traced(s, dir / "game", dir / "trace",
                             {"-e", std::string("inject=") + syscall +
                                        ":error=EACCES:when=" + std::to_string(occurrence)});
            EXPECT_EQ(run.out, expected.out) << s.name << ", " << syscall;
            EXPECT_EQ(run.err, expected.err) << s.name << ", " << syscall;
            EXPECT_EQ(run.status, expected.status) << s.name << ", " << syscall;
            EXPECT_EQ(read_folder(dir / "game"), expected_after) << s.name << ", " << syscall;
        }
    }
}

}  // namespace

namespace {

// Two saves of a new QELD.CFG meet: one is held in its sync, the other killed
// at its first write, when it has made its own new file. The held run's
// settings are saved whole, and the next run clears away what the killed one
// left.
using saves_at_once = scratch_test;

TEST_F(saves_at_once, one_killed_beside_another_costs_it_nothing) {
    const fs::path game = dir / "game";
    fs::create_directories(game);
    program_start held{CFGEDIT_PROGRAM, {}, "3\n7\n", {}};
    // Laid out by hand, as it reads best: clang-format would pack or spread it.
    // clang-format off
    held.options.wrapper = {STRACE_PROGRAM, "-qq", "-o", (dir / "held.trace").string(),
                            "-e", "trace=fsync", "-e", "inject=fsync:delay_enter=2000000:when=1"};
    // clang-format on
    // Started once the held run has written its new file.
    program_start killed{CFGEDIT_PROGRAM, {"--gen-defaults"}, "", {}};
    // Laid out by hand, as it reads best: clang-format would pack or spread it.
    // clang-format off
    killed.options.wrapper = {
        "sh",      "-c", "i=0; until [ -s " + replacement_file +
                   " ] || [ $i = 500 ]; do sleep 0.01; i=$((i+1)); done; exec \"$@\"",
        "sh",      STRACE_PROGRAM, "-qq", "-o", (dir / "killed.trace").string(), "-e",
        "trace=write", "-e", "inject=write:signal=KILL:when=1"};
    // clang-format on
    const std::vector<program_run> runs = run_programs_together(game, {held, killed});
    EXPECT_EQ(runs[0].status, 0) << runs[0].err;
    EXPECT_EQ(runs[1].status, 128 + SIGKILL) << runs[1].err;
    const bytes held_settings = {1, 1, 1, 3, 1, 1};
    EXPECT_EQ(read_folder(game)["QELD.CFG"], held_settings);

    const program_run next = run_program(game, CFGEDIT_PROGRAM, {}, "8\n");
    EXPECT_EQ(next.status, 0) << next.err;
    EXPECT_EQ(read_folder(game), (folder_contents{{"QELD.CFG", held_settings}}));
}

// Before it renames its new file over QELD.CFG, a save takes the old file's
// lock, which a save in place holds until its bytes are on the device. It
// opens the file for writing to take it, as NFS asks, and a lock that fails
// for any reason but another's hold (EBADF, as NFS gives for a file open for
// reading) fails the save: it is never taken for a file nobody holds.
TEST_F(saves_at_once, a_failed_lock_of_the_replaced_file_fails_the_save) {
    const fs::path game = dir / "game";
    const folder_contents before = {{"QELD.CFG", bytes(8, 0)}};
    const scenario defaults{"defaults", "cfgedit", {"--gen-defaults"}, "", before};
    ::run_traced(defaults, game, dir / "trace", {"-y"});
    const std::vector<std::string> trace = read_lines(dir / "trace");
    const std::regex replaced_lock(R"re(^flock\(\d+<[^>]*/QELD\.CFG>, LOCK_EX)re");
    const int lock = occurrence_of(trace, "flock", replaced_lock);
    ASSERT_NE(lock, 0) << "the replaced file's lock is never taken";
    EXPECT_NE(occurrence_of(trace, "openat", std::regex(R"re("QELD\.CFG", O_WRONLY)re")), 0)
        << "the replaced file is not opened for writing to take its lock";

    const program_run run = ::run_traced(
        defaults, game, dir / "trace",
        {"-e", "trace=flock", "-e", "inject=flock:error=EBADF:when=" + std::to_string(lock)});
    EXPECT_EQ(run.status, 255);
    EXPECT_EQ(run.err,
              "QELD.CFG: Cannot close file\nQELD.CFG: " + std::string(std::strerror(EBADF)) + "\n");
    EXPECT_EQ(read_folder(game), before);
}

// The new file's permissions are given through its descriptor: a link put in
// its place before they are given leads them nowhere.
TEST_F(saves_at_once, a_link_swapped_in_takes_no_permissions) {
    const fs::path game = dir / "game";
    const bytes too_long(8, 0);
    const folder_contents before = {{"QELD.CFG", too_long}};
    const auto old_mode = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read;
    const auto victim_mode = fs::perms::owner_read | fs::perms::owner_write;
    const scenario defaults{"defaults", "cfgedit", {"--gen-defaults"}, "", before};
    ::run_traced(defaults, game, dir / "trace", {});
    const int create = occurrence_of(read_lines(dir / "trace"), "openat",
                                     std::regex(replacement_file + ".*O_EXCL"));
    ASSERT_NE(create, 0) << "no exclusive create of the new file";

    make_folder(game, before);
    fs::permissions(game / "QELD.CFG", old_mode);
    write_bytes(dir / "victim", {5});
    fs::permissions(dir / "victim", victim_mode);
    // Held for three seconds once the new file exists: time enough for the
    // swap, however busy the machine.
    program_start save{CFGEDIT_PROGRAM, {"--gen-defaults"}, "", {}};
    // Laid out by hand, as it reads best: clang-format would pack or spread it.
    // clang-format off
    save.options.wrapper = {STRACE_PROGRAM, "-qq", "-o", (dir / "held.trace").string(), "-e",
                            "trace=openat", "-e",
                            "inject=openat:delay_exit=3000000:when=" + std::to_string(create)};
    // clang-format on
    program_start swap{"sh",
                       {"-c", "i=0; until [ -e " + replacement_file +
                                  " ] || [ $i = 500 ]; do sleep 0.01; i=$((i+1)); done; mv " +
                                  replacement_file + " moved && ln -s ../victim " +
                                  replacement_file},
                       "",
                       {}};
    const std::vector<program_run> runs = run_programs_together(game, {save, swap});
    ASSERT_EQ(runs[1].status, 0) << runs[1].err;
    EXPECT_EQ(fs::status(dir / "victim").permissions(), victim_mode);
    EXPECT_EQ(read_bytes(dir / "victim"), bytes{5});
    // The link is none of the run's doing: it stays, and the save is refused.
    EXPECT_EQ(runs[0].status, 255);
    EXPECT_EQ(runs[0].err,
              replacement_file + ": Could not open file\n" + replacement_file + ": File exists\n");
    EXPECT_EQ(read_bytes(game / "QELD.CFG"), too_long);
}

// Three editors at once, their steps spread out by delays: C, in folder G,
// has found no QELD.CFG to save in place and is held before it makes its new
// file; D writes the defaults into a new QELD.CFG meanwhile; A, in folder L,
// whose QELD.CFG is a link to G's, loads D's file and is held in its write
// in place while C puts its new file in place. Every run ends 0, and
// QELD.CFG holds the bytes of the run that ended last: no run that ends 0
// has written into a file that another has already replaced.
TEST_F(saves_at_once, three_editors_never_lose_a_save_that_ended_0) {
    const fs::path g = dir / "G";
    const fs::path l = dir / "L";
    const scenario first_save{"C", "cfgedit", {}, "3\n7\n", {}};
    ::run_traced(first_save, g, dir / "trace", {});
    const int create = occurrence_of(read_lines(dir / "trace"), "openat",
                                     std::regex(replacement_file + ".*O_EXCL"));
    ASSERT_NE(create, 0) << "no exclusive create of the new file";
    const scenario in_place{"A", "cfgedit", {}, "2\n7\n", {{"QELD.CFG", {1, 0, 1, 3, 1, 1}}}};
    ::run_traced(in_place, l, dir / "trace", {});
    const int write =
        occurrence_of(read_lines(dir / "trace"), "write", std::regex(R"(^write\([3-9])"));
    ASSERT_NE(write, 0) << "no write to the file";

    make_folder(g, {});
    make_folder(l, {});
    fs::create_symlink("../G/QELD.CFG", l / "QELD.CFG");
    // Each run waits its turn, then notes in ../order that it has ended.
    const auto in_turn = [](const std::string& name, const std::string& before) {
        return std::vector<std::string>{
            "sh", "-c", before + " \"$@\"; s=$?; echo " + name + " >>../order; exit $s", "sh"};
    };
    program_start c{CFGEDIT_PROGRAM, {}, "3\n7\n", {}};
    c.options.wrapper = in_turn("C", "");
    // Laid out by hand, as it reads best: clang-format would pack or spread it.
    // clang-format off
    c.options.wrapper.insert(c.options.wrapper.end(), {
        STRACE_PROGRAM, "-qq", "-o", (dir / "C.trace").string(), "-e", "trace=openat",
        "-e", "inject=openat:delay_enter=4000000:when=" + std::to_string(create)});
    // clang-format on
    program_start d{CFGEDIT_PROGRAM, {"--gen-defaults"}, "", {}};
    d.options.wrapper = in_turn("D", "sleep 1;");
    program_start a{CFGEDIT_PROGRAM, {}, "2\n7\n", {}};
    a.options.wrapper = in_turn("A", "sleep 2; cd ../L &&");
    // clang-format off
    a.options.wrapper.insert(a.options.wrapper.end(), {
        STRACE_PROGRAM, "-qq", "-o", (dir / "A.trace").string(), "-e", "trace=write",
        "-e", "inject=write:delay_enter=4000000:when=" + std::to_string(write)});
    // clang-format on
    const std::vector<program_run> runs = run_programs_together(g, {c, d, a});

    // One may have waited for another to let go of QELD.CFG: a note, no failure.
    const std::string waited = "QELD.CFG: Waiting for another program to let go of the file\n";
    for (const program_run& run : runs) {
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_TRUE(run.err.empty() || run.err == waited) << run.err;
    }
    std::vector<std::string> order = read_lines(dir / "order");
    ASSERT_EQ(order.size(), 3u);
    const std::map<std::string, bytes> saved = {
        {"C", {1, 1, 1, 3, 1, 1}}, {"D", {1, 0, 1, 3, 1, 1}}, {"A", {0, 0, 1, 3, 1, 1}}};
    EXPECT_EQ(read_folder(g), (folder_contents{{"QELD.CFG", saved.at(order.back())}}))
        << "the runs ended in the order " << order[0] << ", " << order[1] << ", " << order[2];
}

}  // namespace

namespace {

// Failed calls whose fault the run over every call above cannot tell: a run
// that ends 0 with the files as a good run leaves them passes there, and
// these must not end so, or must.
using failed_calls_in_a_save = scratch_test;

// The occurrence, as strace's "when" counts it, of the first call of syscall
// that matches call and comes after the first line that matches after.
int occurrence_after(const std::vector<std::string>& trace, const std::regex& after,
                     const std::string& syscall, const std::regex& call) {
    int seen = 0;
    bool passed = false;
    for (const auto& line : trace) {
        passed = passed || std::regex_search(line, after);
        if (line.rfind(syscall + "(", 0) == 0) {
            ++seen;
            if (passed && std::regex_search(line, call)) {
                return seen;
            }
        }
    }
    return 0;
}

// A save in place first reads what the file holds, to put it back should a
// write fail: a read that fails there leaves nothing to put back, and the
// save must stop before it writes, not keep zeros as the old bytes.
TEST_F(failed_calls_in_a_save, a_failed_read_of_the_bytes_to_keep_is_reported) {
    const fs::path game = dir / "game";
    const folder_contents before = {{"QELD.CFG", {1, 0, 1, 3, 1, 1}}};
    const scenario in_place{"in place", "cfgedit", {}, "2\n7\n", before};
    ::run_traced(in_place, game, dir / "trace", {"-y"});
    const int kept = occurrence_after(read_lines(dir / "trace"), std::regex(R"(^flock\()"), "read",
                                      std::regex(R"(^read\(\d+<[^>]*/QELD\.CFG>)"));
    ASSERT_NE(kept, 0) << "no read of the held file's bytes";

    const program_run run = ::run_traced(
        in_place, game, dir / "trace",
        {"-e", "trace=read", "-e", "inject=read:error=EIO:when=" + std::to_string(kept)});
    EXPECT_EQ(run.status, 255);
    EXPECT_EQ(run.err, "QELD.CFG: Could not read from file\nQELD.CFG: " +
                           std::string(std::strerror(EIO)) + "\n");
    EXPECT_EQ(read_folder(game), before);
}

// A leftover new file that cannot be opened to see whether a run holds it is
// reported with the reason its open gave, not as a name already taken. The
// run's first look at it (which lets any failure pass, the save to come will
// see it again) fails too, or it would clear the leftover away.
TEST_F(failed_calls_in_a_save, a_leftover_that_cannot_be_opened_gives_its_reason) {
    const fs::path game = dir / "game";
    const folder_contents before = {{"QELD.CFG", bytes(8, 0)}, {replacement_file, {6, 6}}};
    const scenario defaults{"defaults", "cfgedit", {"--gen-defaults"}, "", before};
    const std::regex leftover_open(replacement_file + R"(", O_RDONLY)");
    ::run_traced(defaults, game, dir / "trace", {});
    const int first = occurrence_of(read_lines(dir / "trace"), "openat", leftover_open);
    ASSERT_NE(first, 0) << "the leftover is never opened";
    const std::string fail_first = "inject=openat:error=EIO:when=" + std::to_string(first);
    ::run_traced(defaults, game, dir / "trace", {"-e", "trace=openat", "-e", fail_first});
    const int second =
        occurrence_after(read_lines(dir / "trace"), std::regex("O_EXCL"), "openat", leftover_open);
    ASSERT_GT(second, first) << "the save never looks at the leftover in its way";

    // strace fails the first and every (second - first)th openat after it:
    // the run has ended with the second.
    const program_run run = ::run_traced(
        defaults, game, dir / "trace",
        {"-e", "trace=openat", "-e", fail_first + "+" + std::to_string(second - first)});
    EXPECT_EQ(run.status, 255);
    EXPECT_EQ(run.err, replacement_file + ": Could not open file\n" + replacement_file + ": " +
                           std::string(std::strerror(EIO)) + "\n");
    EXPECT_EQ(read_folder(game), before);
}

// A QELD.CFG this run may not open for writing (a read-only file, as a
// player's own) is opened for reading to take its lock: a save in place by
// root, who may write it, holds that lock, and the new file must wait for
// it. Where that lock is refused as NFS refuses one on a file open for
// reading (EBADF), no run of the player's can be writing it in place:
// nothing to wait for, and the save goes on; so too where the file may not
// be opened at all (neither may such a run open it).
TEST_F(failed_calls_in_a_save, a_replaced_file_open_only_for_reading_is_locked_or_let_be) {
    struct lock_case {
        const char* name;
        bool refused;   // the lock, EBADF
        bool unopened;  // the open for reading too, and every open after it
    };
    const fs::path game = dir / "game";
    const folder_contents before = {{"QELD.CFG", bytes(8, 0)}};
    const scenario defaults{"defaults", "cfgedit", {"--gen-defaults"}, "", before};
    const program_run good = ::run_traced(defaults, game, dir / "trace", {"-y"});
    ASSERT_EQ(good.status, 0) << good.err;
    const folder_contents saved = read_folder(game);
    const std::vector<std::string> trace = read_lines(dir / "trace");
    const int for_writing =
        occurrence_of(trace, "openat", std::regex(R"re("QELD\.CFG", O_WRONLY)re"));
    ASSERT_NE(for_writing, 0) << "the replaced file is not opened for writing to take its lock";
    const int lock =
        occurrence_of(trace, "flock", std::regex(R"re(^flock\(\d+<[^>]*/QELD\.CFG>)re"));
    ASSERT_NE(lock, 0) << "the replaced file's lock is never taken";

    const std::regex read_only_lock(R"re(^flock\(\d+<[^>]*/QELD\.CFG>, LOCK_EX\|LOCK_NB\) = 0)re");
    for (const lock_case& c :
         {lock_case{"locked", false, false}, lock_case{"lock refused", true, false},
          lock_case{"not opened", false, true}}) {
        // Not opened: every open from then on is refused, the folder's for
        // its sync too (the file system is synced in its place), so that a
        // save that took the failed open for a change under it and tried
        // again would never get on.
        const std::string refused_opens = std::to_string(for_writing) + (c.unopened ? "+" : "");
        std::vector<std::string> faults = {"-y", "-e", "trace=openat,flock,rename", "-e",
                                           "inject=openat:error=EACCES:when=" + refused_opens};
        if (c.refused) {
            faults.insert(faults.end(),
                          {"-e", "inject=flock:error=EBADF:when=" + std::to_string(lock)});
        }
        const program_run run = ::run_traced(defaults, game, dir / "trace", faults);
        EXPECT_EQ(run.status, 0) << c.name << ": " << run.err;
        EXPECT_EQ(run.err, "") << c.name;
        EXPECT_EQ(read_folder(game), saved) << c.name;
        const std::vector<std::string> calls = read_lines(dir / "trace");
        const auto renamed = std::find_if(calls.begin(), calls.end(), [](const std::string& call) {
            return matches(call, rename_call);
        });
        ASSERT_NE(renamed, calls.end()) << c.name;
        if (!c.refused && !c.unopened) {
            EXPECT_TRUE(std::any_of(calls.begin(), renamed, [&](const std::string& call) {
                return matches(call, read_only_lock);
            })) << "the replaced file's lock is not taken before the rename";
        }
    }
}

}  // namespace
