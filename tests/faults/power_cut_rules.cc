#include "tests/faults/power_cut_rules.h"

#include <algorithm>
#include <set>
#include <vector>

#include "tests/support/run_program.h"

namespace {

const std::string world_file = "VELDARA.VLK";

// A file that neither the folder before nor the run's end holds: what a save
// leaves beside the settings until it has put them in place.
bool is_stray(const std::string& name, const folder_contents& before, const folder_contents& good) {
    return before.count(name) == 0 && good.count(name) == 0;
}

// An empty file under a name the folder did not have, at an instant before
// the run's end: on FAT32 a new name's entry has no cluster and size 0 until
// the file's own sync writes them, and the kernel may write the folder's
// entry to the device before then, so any program that puts a file under a
// new name, by creating it or by renaming one there, passes through this
// state, and none can avoid it. It is taken as the file not there yet,
// which cfgedit makes of an empty QELD.CFG: the state is judged without it,
// and the next run must say and do the same with it as without it, leaving
// it as it was. Once a run has ended 0 there is no such leeway: a state it
// may leave is judged whole, and must be the new files alone.
std::set<std::string> not_there_yet(const folder_contents& state, const folder_contents& before,
                                    const folder_contents& good) {
    std::set<std::string> names;
    for (const auto& [name, content] : state) {
        if (content.empty() && before.count(name) == 0 && good.count(name) != 0) {
            names.insert(name);
        }
    }
    return names;
}

folder_contents without(folder_contents files, const std::set<std::string>& names) {
    for (const std::string& name : names) {
        files.erase(name);
    }
    return files;
}

// What breaks the rule of old or new bytes in a state, if anything.
std::string mixed_file(const folder_contents& state, const folder_contents& before,
                       const folder_contents& good) {
    std::set<std::string> names;
    for (const auto* files : {&state, &before, &good}) {
        for (const auto& [name, content] : *files) {
            names.insert(name);
        }
    }
    for (const std::string& name : names) {
        if (name == world_file || is_stray(name, before, good)) {
            continue;
        }
        const auto left = state.find(name);
        const auto old_file = before.find(name);
        const auto new_file = good.find(name);
        const auto same = [&](folder_contents::const_iterator other, const folder_contents& in) {
            return left == state.end() ? other == in.end()
                                       : other != in.end() && other->second == left->second;
        };
        if (!same(old_file, before) && !same(new_file, good)) {
            return name + " is neither its old bytes nor its new";
        }
    }
    return "";
}

// Where two folders first differ, file by file.
std::string difference(const folder_contents& seen, const folder_contents& wanted) {
    std::string out;
    for (const auto& [name, content] : wanted) {
        const auto found = seen.find(name);
        if (found == seen.end()) {
            out += "  " + name + " is missing\n";
            continue;
        }
        const bytes& other = found->second;
        for (std::size_t i = 0; i < std::max(content.size(), other.size()); ++i) {
            if (i >= content.size() || i >= other.size() || content[i] != other[i]) {
                out += "  " + name + " differs first at offset " + std::to_string(i) + "\n";
                break;
            }
        }
    }
    for (const auto& [name, content] : seen) {
        if (wanted.count(name) == 0) {
            out += "  " + name + " should not be there\n";
        }
    }
    return out;
}

bool resets(const scenario& s) { return std::string(s.program) == "mapreset"; }

// The next start: a reset runs again as it ran; the editor is quit without
// saving.
std::vector<std::string> next_args(const scenario& s) {
    return resets(s) ? s.args : std::vector<std::string>{};
}
std::string next_input(const scenario& s) { return resets(s) ? "" : "8\n"; }

}  // namespace

std::string shown(const folder_contents& files) {
    std::string out;
    for (const auto& [name, content] : files) {
        out += "  " + name + ":";
        for (std::size_t i = 0; i < content.size() && i < 16; ++i) {
            static const char digits[] = "0123456789abcdef";
            out += ' ';
            out += digits[content[i] >> 4];
            out += digits[content[i] & 15];
        }
        out += content.size() > 16 ? " ... (" + std::to_string(content.size()) + " bytes)\n" : "\n";
    }
    return out;
}

power_cut_run prepare_power_cut_run(const scenario& s, const folder_contents& good,
                                    const std::filesystem::path& game) {
    power_cut_run run{&s, good, {}, game};
    if (resets(s)) {
        // A second reset differs from one where the monster tables were
        // already clear.
        make_folder(game, good);
        run_program(game, program_path(s.program), next_args(s), next_input(s));
        run.twice = read_folder(game);
    }
    return run;
}

std::string broken_rules(const power_cut_run& run, const folder_contents& state,
                         bool before_the_end) {
    const scenario& s = *run.s;
    const std::string program = program_path(s.program);
    const std::set<std::string> not_yet =
        before_the_end ? not_there_yet(state, s.before, run.good) : std::set<std::string>{};
    const folder_contents judged = without(state, not_yet);
    const std::string mixed = mixed_file(judged, s.before, run.good);
    program_run expected_run;
    folder_contents expected;
    if (resets(s)) {
        // The positions, not all five tables: a power cut can part the
        // tables' clear at a sector's end, and the positions decide.
        expected = monster_positions_cleared(judged) && !monster_positions_cleared(s.before)
                       ? run.twice
                       : run.good;
    } else {
        folder_contents without_strays;
        for (const auto& [name, content] : judged) {
            if (!is_stray(name, s.before, run.good)) {
                without_strays[name] = content;
            }
        }
        make_folder(run.game, without_strays);
        expected_run = run_program(run.game, program, next_args(s), next_input(s));
        expected = read_folder(run.game);
    }
    for (const std::string& name : not_yet) {
        expected[name] = {};  // left as it was
    }
    make_folder(run.game, state);
    const program_run next = run_program(run.game, program, next_args(s), next_input(s));
    const folder_contents after = read_folder(run.game);
    if (mixed.empty() && after == expected && next.status == expected_run.status &&
        (resets(s) || (next.out == expected_run.out && next.err == expected_run.err))) {
        return "";
    }
    return "a power cut can leave\n" + shown(state) + (mixed.empty() ? "" : mixed + "\n") +
           "and the next run (status " + std::to_string(next.status) + ", " + next.err +
           ") leaves\n" + shown(after) + "where it should leave\n" + shown(expected) +
           difference(after, expected);
}
