#include <filesystem>
#include <string>
#include <system_error>

#include "filelib/filelib.h"

// The game reads its files through a DOS emulator, which ignores case in file
// names, and some installers leave them in lower case. The directory is
// listed rather than asked for the name, on every system alike: Windows would
// answer for any one of several variants, and the listing picks by a fixed
// rule instead.

namespace {

namespace fs = std::filesystem;

template <typename Char>
Char ascii_lower(Char c) {
    return c >= Char('A') && c <= Char('Z') ? static_cast<Char>(c - Char('A') + Char('a')) : c;
}

template <typename Text>
bool equal_ignoring_ascii_case(const Text& a, const Text& b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (ascii_lower(a[i]) != ascii_lower(b[i])) {
            return false;
        }
    }
    return true;
}

}  // namespace

std::string find_file_any_case(const std::string& name) {
    const fs::path wanted(name);
    std::error_code error;
    fs::directory_iterator entry(".", error);
    const fs::directory_iterator end;
    fs::path chosen;
    for (; !error && entry != end; entry.increment(error)) {
        const fs::path found = entry->path().filename();
        if (found.native() == wanted.native()) {
            return name;
        }
        if (equal_ignoring_ascii_case(found.native(), wanted.native()) &&
            (chosen.empty() || found.native() < chosen.native())) {
            chosen = found;
        }
    }
    // A folder that cannot be listed holds, as far as can be told, only the
    // exact name.
    if (error || chosen.empty()) {
        return name;
    }
    // It differs from the name only in the case of ASCII letters: it is ASCII.
    return chosen.string();
}
