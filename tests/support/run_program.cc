#include "tests/support/run_program.h"

#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <cstdlib>
#include <fstream>
#include <iterator>

namespace fs = std::filesystem;

namespace {

std::string quoted(const std::string& word) {
    std::string result = "'";
    for (const char c : word) {
        result += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return result + "'";
}

std::string read_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// An environment variable's value, or null when it is unset or empty.
const char* setting(const char* variable) {
    const char* value = std::getenv(variable);
    return value != nullptr && *value != '\0' ? value : nullptr;
}

const char* launcher() { return setting("QELD_LAUNCHER"); }

std::string without_carriage_returns(std::string text) {
    std::string::size_type at = 0;
    while ((at = text.find("\r\n", at)) != std::string::npos) {
        text.erase(at, 1);
        ++at;
    }
    return text;
}

}  // namespace

std::string program_under_test(const char* variable, const char* built) {
    const char* chosen = setting(variable);
    return chosen != nullptr ? chosen : built;
}

bool under_launcher() { return launcher() != nullptr; }

std::vector<std::string> launch_command(const std::string& program,
                                        const std::vector<std::string>& args) {
    std::vector<std::string> words;
    if (under_launcher()) {
        words.push_back(launcher());
    }
    words.push_back(program);
    words.insert(words.end(), args.begin(), args.end());
    return words;
}

bool windows_programs() {
    const char* system = setting("QELD_TARGET_SYSTEM");
    return system != nullptr && std::string(system) == "Windows";
}

const char* folder_open_reason() {
    return windows_programs() ? "Permission denied" : "Is a directory";
}

namespace {

// One program's start as words of a shell command, with its files in io.
struct prepared_start {
    std::string command;
    int reader_gone_pipe = -1;  // the write end, kept open until the run ends
};

prepared_start prepare_start(const fs::path& io, const std::string& program,
                             const std::vector<std::string>& args, const std::string& input,
                             const run_options& options) {
    fs::create_directories(io);
    {
        std::ofstream in(io / "stdin", std::ios::binary | std::ios::trunc);
        in << input;
    }
    prepared_start start;
    std::string& command = start.command;
    const bool through_launcher = options.wrapper.empty() && under_launcher();
    if (through_launcher) {
        // What the launcher has to say (a start Wine had to make again) goes
        // to this test's own errors, on descriptor 3, opened below before the
        // program's standard error is redirected.
        command += "QELD_LAUNCHER_REPORTS=3 ";
    }
    if (options.file_size_limit != 0) {
        // In bytes, where the shell's ulimit counts blocks of 512.
        command += "prlimit --fsize=" + std::to_string(options.file_size_limit) + " -- ";
    }
    for (const auto& word : options.wrapper) {
        command += quoted(word) + " ";
    }
    if (through_launcher) {
        command += quoted(launcher()) + " ";
    }
    command += quoted(program);
    for (const auto& arg : args) {
        command += " " + quoted(arg);
    }
    if (through_launcher) {
        command += " 3>&2";
    }
    const std::string out_file = quoted((io / "stdout").string());
    const std::string err_file = quoted((io / "stderr").string());
    std::string output = ">" + out_file;
    if (options.output_reader_gone) {
        int ends[2];
        if (::pipe(ends) == 0) {
            ::close(ends[0]);
            start.reader_gone_pipe = ends[1];
            output = ">&" + std::to_string(ends[1]);
        }
    }
    if (options.file_size_limit != 0) {
        // The limit holds for every file the program writes, its output
        // files too: it writes to pipes instead, whose readers write the
        // files, and its status goes to a file of its own.
        command = "{ { " + command + " <" + quoted((io / "stdin").string()) +
                  " >&7 2>&8 7>&- 8>&-; echo $? >" + quoted((io / "limited_status").string()) +
                  "; } 7>&1 | cat >" + out_file + "; } 8>&1 | cat >" + err_file;
        return start;
    }
    command += " <" + quoted((io / "stdin").string()) + " " + output +
               (options.shared_log ? " 2>&1" : " 2>" + err_file);
    for (const int stream : options.closed_streams) {
        command += " " + std::to_string(stream) + (stream == 0 ? "<&-" : ">&-");
    }
    return start;
}

program_run collect(const fs::path& io, int status) {
    program_run run;
    run.status = status;
    // A run under a file-size limit wrote its status where the shell's own
    // would be that of the pipe's last reader.
    if (std::ifstream limited{io / "limited_status"}) {
        limited >> run.status;
    }
    run.out = read_text(io / "stdout");
    run.err = read_text(io / "stderr");
    if (windows_programs()) {
        run.out = without_carriage_returns(run.out);
        run.err = without_carriage_returns(run.err);
    }
    fs::remove_all(io);
    return run;
}

// A run with a reader that has gone must meet the signal a broken pipe
// raises unless the program itself ignores it, not one ignored by this
// test's process and passed on.
int run_shell(const std::string& command) {
    const auto previous = std::signal(SIGPIPE, SIG_DFL);
    const int raw = std::system(command.c_str());
    std::signal(SIGPIPE, previous);
    return raw;
}

}  // namespace

program_run run_program(const fs::path& dir, const std::string& program,
                        const std::vector<std::string>& args, const std::string& input,
                        const run_options& options) {
    // The program's own files are kept apart from the directory it works in.
    const fs::path io = dir.parent_path() / (dir.filename().string() + ".io");
    const prepared_start start = prepare_start(io, program, args, input, options);
    const int raw = run_shell("cd " + quoted(dir.string()) + " && " + start.command);
    if (start.reader_gone_pipe >= 0) {
        ::close(start.reader_gone_pipe);
    }
    return collect(io, WIFEXITED(raw) ? WEXITSTATUS(raw) : -1000);
}

std::vector<program_run> run_programs_together(const fs::path& dir,
                                               const std::vector<program_start>& starts) {
    std::vector<fs::path> ios;
    std::vector<prepared_start> prepared;
    // "cd ... &&" would belong to the first program's list, run apart.
    std::string command = "cd " + quoted(dir.string()) + " || exit 1; ";
    for (std::size_t i = 0; i < starts.size(); ++i) {
        const program_start& s = starts[i];
        ios.push_back(dir.parent_path() / (dir.filename().string() + ".io" + std::to_string(i)));
        prepared.push_back(prepare_start(ios.back(), s.program, s.args, s.input, s.options));
        command += "{ " + prepared.back().command + "; echo $? >" +
                   quoted((ios.back() / "status").string()) + "; } & ";
    }
    run_shell(command + "wait");
    std::vector<program_run> runs;
    for (std::size_t i = 0; i < starts.size(); ++i) {
        if (prepared[i].reader_gone_pipe >= 0) {
            ::close(prepared[i].reader_gone_pipe);
        }
        int status = -1000;
        std::ifstream(ios[i] / "status") >> status;
        runs.push_back(collect(ios[i], status));
    }
    return runs;
}
