#include "tests/support/run_program.h"

#include <sys/wait.h>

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

program_run run_program(const fs::path& dir, const std::string& program,
                        const std::vector<std::string>& args, const std::string& input,
                        const run_options& options) {
    // The program's own files are kept apart from the directory it works in.
    const fs::path io = dir.parent_path() / (dir.filename().string() + ".io");
    fs::create_directories(io);
    {
        std::ofstream in(io / "stdin", std::ios::binary | std::ios::trunc);
        in << input;
    }
    std::string command = "cd " + quoted(dir.string()) + " && ";
    if (options.file_size_limit != 0) {
        // The shell counts the limit in blocks of 512 bytes; an ignored
        // signal stays ignored in the program it starts.
        command += "trap '' XFSZ && ulimit -f " + std::to_string(options.file_size_limit / 512) +
                   " && ";
    }
    const bool through_launcher = options.wrapper.empty() && under_launcher();
    for (const auto& word : options.wrapper) {
        command += quoted(word) + " ";
    }
    if (through_launcher) {
        // What the launcher has to say (a start Wine had to make again) goes
        // to this test's own errors, on descriptor 3, opened below before the
        // program's standard error is redirected.
        command += "QELD_LAUNCHER_REPORTS=3 " + quoted(launcher()) + " ";
    }
    command += quoted(program);
    for (const auto& arg : args) {
        command += " " + quoted(arg);
    }
    if (through_launcher) {
        command += " 3>&2";
    }
    command += " <" + quoted((io / "stdin").string()) + " >" + quoted((io / "stdout").string()) +
               (options.shared_log ? " 2>&1" : " 2>" + quoted((io / "stderr").string()));
    const int raw = std::system(command.c_str());
    program_run run;
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1000;
    run.out = read_text(io / "stdout");
    run.err = read_text(io / "stderr");
    if (windows_programs()) {
        run.out = without_carriage_returns(run.out);
        run.err = without_carriage_returns(run.err);
    }
    fs::remove_all(io);
    return run;
}
