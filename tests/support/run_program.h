// Runs a built program in a scratch game directory, the way a player's shell
// would, and collects what it prints. POSIX only: the end-to-end tests run
// natively and start Windows programs through a launcher (Wine).
#ifndef TESTS_SUPPORT_RUN_PROGRAM_H
#define TESTS_SUPPORT_RUN_PROGRAM_H

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

struct program_run {
    std::string out;
    std::string err;
    int status = 0;  // as the shell sees it: -1 is 255
};

struct run_options {
    // Standard error goes to the same file as standard output, as with
    // `> log 2>&1`; run.out then holds both and run.err is empty.
    bool shared_log = false;
    // The most bytes the program may write into any file (0: no limit), set
    // with prlimit. A write past it raises SIGXFSZ, as for a player: the
    // program must ignore the signal itself, or be ended by it.
    std::uintmax_t file_size_limit = 0;
    // Words that start the program in place of the launcher: a tracer, say.
    std::vector<std::string> wrapper;
    // Standard streams (0, 1, 2) the program starts without, as a launcher or
    // a cron job may start it; what it prints there is not collected.
    std::vector<int> closed_streams;
    // Standard output goes to a pipe whose reader has already gone.
    bool output_reader_gone = false;
};

// One program of several started together.
struct program_start {
    std::string program;
    std::vector<std::string> args;
    std::string input;
    run_options options;
};

// The program to test: the one the environment variable names, if set (the
// Windows build, say), else the one built here.
std::string program_under_test(const char* variable, const char* built);

// True when the programs run through a launcher, QELD_LAUNCHER: Wine for the
// Windows build, QEMU for a build for another processor. Every start then
// costs more.
bool under_launcher();

// The words that start the program with its arguments: through the launcher
// where there is one.
std::vector<std::string> launch_command(const std::string& program,
                                        const std::vector<std::string>& args);

// True when the programs are Windows programs (QELD_TARGET_SYSTEM=Windows),
// not Linux ones. They print CR LF line ends, which run_program turns into
// LF, and have no symbolic links, /dev/full or file-size limits.
bool windows_programs();

// The system's reason when a program opens a folder as a file: Windows and
// Linux word it differently.
const char* folder_open_reason();

// Runs `program` with `args` in `dir`, with `input` as its whole standard
// input, and collects what it prints.
program_run run_program(const std::filesystem::path& dir, const std::string& program,
                        const std::vector<std::string>& args, const std::string& input,
                        const run_options& options = {});

// Starts the programs at once, each as run_program would, in `dir`, and
// collects what each printed once all have ended.
std::vector<program_run> run_programs_together(const std::filesystem::path& dir,
                                               const std::vector<program_start>& starts);

#endif
