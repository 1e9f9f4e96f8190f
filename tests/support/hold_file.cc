// Holds a file the way other programs on a player's machine do, for the
// end-to-end tests: a virus scanner that looks at a file for a moment, a
// running game that keeps it open, another program's lock. Built for each
// system the tools are built for, and started like them (under Wine for the
// Windows tests).
//
//   hold_file scanner|game FILE WHEN READY MILLISECONDS UNTIL
//
// Holds FILE once the path WHEN exists (at once for "-"), for MILLISECONDS,
// or less once the path UNTIL exists (never for "-"). READY, unless "-", is
// made once the hold is taken, or with a WHEN once the helper watches for it.
// On Windows a scanner shares reading and writing, a game reading only, and
// neither shares removal; on POSIX both take an exclusive lock, which is how
// a program holds a file there. Ends 0 when it held the file, 1 when it
// never could, 2 on a wrong command line, 3 when UNTIL appeared before WHEN
// (the file to wait for came and went unseen).
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#endif

namespace {

namespace fs = std::filesystem;
using clock_type = std::chrono::steady_clock;

constexpr std::chrono::milliseconds poll{1};

bool given(const std::string& path) { return path != "-"; }

bool exists(const std::string& path) {
    std::error_code error;
    return fs::exists(path, error);
}

void make_mark(const std::string& path) {
    if (given(path)) {
        if (std::FILE* const fp = std::fopen(path.c_str(), "wb")) {
            std::fclose(fp);
        }
    }
}

#ifdef _WIN32

using held_file = HANDLE;
const held_file not_held = INVALID_HANDLE_VALUE;

held_file take(const std::string& path, bool scanner) {
    const DWORD share = scanner ? FILE_SHARE_READ | FILE_SHARE_WRITE : FILE_SHARE_READ;
    return CreateFileW(fs::path(path).c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}

void let_go(held_file file) { CloseHandle(file); }

#else

using held_file = int;
const held_file not_held = -1;

held_file take(const std::string& path, bool /*scanner*/) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return not_held;
    }
    return fd;
}

void let_go(held_file file) { ::close(file); }

#endif

}  // namespace

int main(int argc, char* argv[]) {
    if (argc != 7) {
        std::fprintf(stderr, "usage: hold_file scanner|game FILE WHEN READY MILLISECONDS UNTIL\n");
        return 2;
    }
    const bool scanner = std::string(argv[1]) == "scanner";
    const std::string file = argv[2];
    const std::string when = argv[3];
    const std::string ready = argv[4];
    const std::chrono::milliseconds hold_for{std::stol(argv[5])};
    const std::string until = argv[6];

    // Whatever happens, the helper gives up in the end: a test never hangs on it.
    const auto give_up = clock_type::now() + hold_for + std::chrono::seconds(30);
    if (given(when)) {
        make_mark(ready);
        while (!exists(when) && clock_type::now() < give_up) {
            if (given(until) && exists(until)) {
                return 3;
            }
            std::this_thread::sleep_for(poll);
        }
    }
    held_file held = not_held;
    while ((held = take(file, scanner)) == not_held && clock_type::now() < give_up) {
        std::this_thread::sleep_for(poll);
    }
    if (held == not_held) {
        std::fprintf(stderr, "hold_file: could not hold %s\n", file.c_str());
        return 1;
    }
    if (!given(when)) {
        make_mark(ready);
    }
    const auto end = clock_type::now() + hold_for;
    while (clock_type::now() < end && !(given(until) && exists(until))) {
        std::this_thread::sleep_for(poll);
    }
    let_go(held);
    return 0;
}
