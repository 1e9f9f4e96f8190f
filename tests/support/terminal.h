// Runs a built program on a terminal of its own (a pseudo-terminal), the way
// a player at a console starts it, and plays the player: waits until the
// program shows a text, then types. With pipes nothing shows whether a
// prompt is on the screen before the program waits for the reply; here a
// prompt that is not never shows, and the wait for it fails. POSIX only:
// Windows programs run on it through the launcher (Wine's console then
// draws on the terminal).
#ifndef TESTS_SUPPORT_TERMINAL_H
#define TESTS_SUPPORT_TERMINAL_H

#include <filesystem>
#include <string>
#include <vector>

struct terminal_session {
    std::filesystem::path dir;       // where it runs
    std::vector<std::string> words;  // what runs, launcher and all
    bool started_again = false;      // once Wine failed to start it
    int pid = -1;
    int terminal = -1;  // our side of the pseudo-terminal
    // What the program showed so far, as a screen of plain text: control
    // sequences taken out (a cursor moved right counts as spaces), and no
    // carriage returns.
    std::string shown;
    std::string raw;  // the same as it came, control sequences and all
    bool ended = false;
    int status = -1;  // once ended: the exit status, or -1000 - signal
};

// Empty where a pseudo-terminal can be had; else why not, for a test that
// needs one to give as its reason to be skipped. A build root without /dev/pts
// mounted has none, even where /dev/ptmx opens: the program's side of it is
// not there to open.
std::string pseudo_terminal_refused();

terminal_session start_on_terminal(const std::filesystem::path& dir, const std::string& program,
                                   const std::vector<std::string>& args);

// Reads what the program shows until `text` has been shown `times` times in
// all, or the program ends, or a minute passes: true in the first case.
bool wait_until_shown(terminal_session& session, const std::string& text, int times = 1);

// True when the program ends within `seconds`, reading what it shows.
bool ends_within(terminal_session& session, int seconds);

// Types keys on the terminal (Enter is "\r", as a keyboard sends it).
void type_keys(terminal_session& session, const std::string& keys);

// Reads the rest of what the program shows and waits for it to end; ends
// it after a minute. Returns the status.
int finish(terminal_session& session);

// What the program showed, and its status once it ended: for a failure's
// message.
std::string seen(const terminal_session& session);

#endif
