// What the fuzz targets share: a scratch working directory, whole-file reads
// and writes, and a check that makes libFuzzer report the input.
#ifndef TESTS_FUZZ_FUZZ_SUPPORT_H
#define TESTS_FUZZ_FUZZ_SUPPORT_H

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using file_bytes = std::vector<std::uint8_t>;

inline void check(bool holds) {
    if (!holds) {
        std::abort();
    }
}

// Removes the directory once this process has ended, however it ends:
// libFuzzer leaves by _Exit after an interrupt, a crash or a timeout, past
// every atexit handler. A child waits on a pipe whose writing end only this
// process holds; the pipe closes when it ends.
inline void remove_when_ended(const std::string& directory) {
    int pipe_ends[2];
    check(pipe(pipe_ends) == 0);
    const pid_t watcher = fork();
    check(watcher >= 0);
    if (watcher == 0) {
        // A session of its own, deaf to the signals that end the target: a
        // Ctrl-C at the terminal, or a kill by name, is for the target.
        setsid();
        for (const int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
            std::signal(signal_number, SIG_IGN);
        }
        close(pipe_ends[1]);
        char byte;
        while (read(pipe_ends[0], &byte, 1) != 0) {
            if (errno != EINTR) {
                break;
            }
        }
        std::error_code ignored;
        std::filesystem::remove_all(directory, ignored);
        _exit(0);
    }
    close(pipe_ends[0]);
    // Programs the target starts must not keep the pipe open after it ends.
    check(fcntl(pipe_ends[1], F_SETFD, FD_CLOEXEC) == 0);
}

// The tools work on fixed names in the current directory: give each target
// a directory of its own (under TMPDIR) to work in, gone when it ends.
inline void enter_scratch_directory(const char* name) {
    std::string scratch = (std::filesystem::temp_directory_path() / name).string() + "-XXXXXX";
    check(mkdtemp(scratch.data()) != nullptr);
    remove_when_ended(scratch);
    std::filesystem::current_path(scratch);
}

inline void write_file(const char* path, const file_bytes& content) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(content.data()),
              static_cast<std::streamsize>(content.size()));
    check(out.good());
}

inline file_bytes read_file(const char* path) {
    std::ifstream in(path, std::ios::binary);
    return file_bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

#endif
