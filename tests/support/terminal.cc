#include "tests/support/terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <regex>
#include <stdexcept>

#include "tests/support/run_program.h"

namespace {

using clock_type = std::chrono::steady_clock;

constexpr auto patience = std::chrono::seconds(60);

// Terminal control: CSI sequences (a cursor moved right by n stands for n
// spaces, as Wine's console draws them), OSC sequences (a window title), and
// carriage returns.
std::string plain_text(const std::string& raw) {
    static const std::regex control(R"re(\x1b\[([0-9;?]*)([@-~])|\x1b\][^\x07]*\x07|\r)re");
    std::string text;
    auto at = raw.cbegin();
    for (std::sregex_iterator it(raw.begin(), raw.end(), control), end; it != end; ++it) {
        const std::smatch& m = *it;
        text.append(at, m[0].first);
        if (m[2] == "C") {
            const std::string count = m[1];
            text.append(count.empty() ? 1 : static_cast<std::size_t>(std::stoul(count)), ' ');
        }
        at = m[0].second;
    }
    text.append(at, raw.cend());
    return text;
}

void note_end(terminal_session& session, int raw) {
    session.ended = true;
    session.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1000 - WTERMSIG(raw);
}

// Reads what the program shows within a tenth of a second, or until the
// deadline if that comes first; false when nothing more will come (the
// program's side is closed).
bool read_some(terminal_session& session, clock_type::time_point deadline) {
    const auto left = std::min(
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock_type::now()),
        std::chrono::milliseconds(100));
    pollfd ready = {session.terminal, POLLIN, 0};
    if (left.count() <= 0 || ::poll(&ready, 1, static_cast<int>(left.count())) <= 0) {
        return true;  // nothing yet
    }
    char buffer[4096];
    const ssize_t got = ::read(session.terminal, buffer, sizeof buffer);
    if (got <= 0) {
        return false;  // Linux says EIO once the last of the program's side closed
    }
    session.raw.append(buffer, static_cast<std::size_t>(got));
    session.shown = plain_text(session.raw);
    return true;
}

// A test's reason to be skipped: the step that failed, with the system's
// reason, just given in errno.
std::string refusal(const std::string& step) {
    return "needs a pseudo-terminal, and none can be had here (" + step + ": " +
           std::strerror(errno) + ")";
}

// Opens a new pseudo-terminal and starts the session's command on it.
void begin(terminal_session& session) {
    session.terminal = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (session.terminal < 0 || ::grantpt(session.terminal) != 0 ||
        ::unlockpt(session.terminal) != 0) {
        throw std::runtime_error("no pseudo-terminal");
    }
    const std::string their_side = ::ptsname(session.terminal);
    const winsize size = {24, 80, 0, 0};
    session.pid = ::fork();
    if (session.pid == 0) {
        ::setsid();
        const int fd = ::open(their_side.c_str(), O_RDWR);
        if (fd < 0 || ::ioctl(fd, TIOCSCTTY, 0) != 0 || ::ioctl(fd, TIOCSWINSZ, &size) != 0 ||
            ::chdir(session.dir.c_str()) != 0) {
            ::_exit(126);
        }
        ::dup2(fd, 0);
        ::dup2(fd, 1);
        ::dup2(fd, 2);
        ::close(fd);
        ::close(session.terminal);
        ::setenv("TERM", "xterm", 1);
        std::vector<char*> argv;
        for (const auto& word : session.words) {
            argv.push_back(const_cast<char*>(word.c_str()));
        }
        argv.push_back(nullptr);
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
}

// The launcher's sign of Wine ending a program before loading it (see
// wine_launcher.sh): status 1 and no output. On a terminal the launcher
// cannot see the output, so the rule is applied here, where it shows.
bool wine_did_not_start(const terminal_session& session) {
    return under_launcher() && windows_programs() && session.status == 1 &&
           session.shown.find_first_not_of(" \t\n") == std::string::npos;
}

bool pump_until(terminal_session& session, clock_type::time_point deadline,
                const std::function<bool()>& done) {
    while (!done()) {
        if (clock_type::now() >= deadline) {
            return false;
        }
        if (!read_some(session, deadline)) {
            int status = 0;
            ::waitpid(session.pid, &status, 0);
            note_end(session, status);
            if (wine_did_not_start(session) && !session.started_again) {
                std::fprintf(stderr,
                             "Wine did not start %s (status 1, nothing shown); starting it again\n",
                             session.words.at(1).c_str());
                ::close(session.terminal);
                terminal_session again;
                again.dir = session.dir;
                again.words = session.words;
                again.started_again = true;
                session = again;
                begin(session);
                continue;
            }
            return done();
        }
    }
    return true;
}

std::size_t occurrences(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

}  // namespace

std::string pseudo_terminal_refused() {
    const int ours = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (ours < 0) {
        return refusal("posix_openpt");
    }
    std::string refused;
    const char* theirs = nullptr;
    if (::grantpt(ours) != 0) {
        refused = refusal("grantpt");
    } else if (::unlockpt(ours) != 0) {
        refused = refusal("unlockpt");
    } else if ((theirs = ::ptsname(ours)) == nullptr) {
        refused = refusal("ptsname");
    } else {
        // A test that leads a session with no terminal would otherwise take
        // this one as its controlling terminal.
        const int opened = ::open(theirs, O_RDWR | O_NOCTTY);
        if (opened < 0) {
            refused = refusal(theirs);
        } else {
            ::close(opened);
        }
    }
    ::close(ours);
    return refused;
}

terminal_session start_on_terminal(const std::filesystem::path& dir, const std::string& program,
                                   const std::vector<std::string>& args) {
    terminal_session session;
    session.dir = dir;
    session.words = launch_command(program, args);
    begin(session);
    return session;
}

bool wait_until_shown(terminal_session& session, const std::string& text, int times) {
    return pump_until(session, clock_type::now() + patience, [&] {
        return occurrences(session.shown, text) >= static_cast<std::size_t>(times);
    });
}

bool ends_within(terminal_session& session, int seconds) {
    return pump_until(session, clock_type::now() + std::chrono::seconds(seconds),
                      [&] { return session.ended; });
}

void type_keys(terminal_session& session, const std::string& keys) {
    // Wine's console reads a terminal in raw mode, and until it first does,
    // the terminal's own line editing would turn Enter into a line feed,
    // which Wine takes for Ctrl-J. So Windows programs are typed at only
    // once their console reads raw.
    pump_until(session, clock_type::now() + patience, [&] {
        termios mode = {};
        return !windows_programs() || ::tcgetattr(session.terminal, &mode) != 0 ||
               (mode.c_lflag & ICANON) == 0;
    });
    if (::write(session.terminal, keys.data(), keys.size()) != static_cast<ssize_t>(keys.size())) {
        throw std::runtime_error("could not type on the terminal");
    }
}

int finish(terminal_session& session) {
    if (!pump_until(session, clock_type::now() + patience, [&] { return session.ended; })) {
        ::kill(session.pid, SIGKILL);
        int status = 0;
        ::waitpid(session.pid, &status, 0);
        note_end(session, status);
    }
    ::close(session.terminal);
    return session.status;
}

std::string seen(const terminal_session& session) {
    std::string seen = session.shown;
    if (session.ended) {
        seen += "\n(it ended with status " + std::to_string(session.status) + ")";
    }
    return seen;
}
