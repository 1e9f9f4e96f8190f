#include "tests/faults/power_cut_states.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <map>
#include <optional>
#include <regex>
#include <tuple>
#include <utility>

namespace {

constexpr std::size_t sector_size = 512;

// --- Reading strace's lines ---

int hex_digit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    return std::tolower(static_cast<unsigned char>(c)) - 'a' + 10;
}

// Undoes strace's escapes: \xHH (all of them, under -xx), octal, and the
// letters C gives a meaning.
std::string unescaped(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\' || i + 1 == text.size()) {
            out += text[i];
            continue;
        }
        const char c = text[++i];
        if (c == 'x' && i + 2 < text.size()) {
            out += static_cast<char>(hex_digit(text[i + 1]) * 16 + hex_digit(text[i + 2]));
            i += 2;
        } else if (c >= '0' && c <= '7') {
            int value = 0;
            std::size_t digits = 0;
            for (; digits < 3 && i < text.size() && text[i] >= '0' && text[i] <= '7'; ++digits) {
                value = value * 8 + (text[i++] - '0');
            }
            --i;
            out += static_cast<char>(value);
        } else {
            constexpr std::pair<char, char> letters[] = {{'n', '\n'}, {'t', '\t'}, {'r', '\r'},
                                                         {'v', '\v'}, {'f', '\f'}, {'a', '\a'},
                                                         {'b', '\b'}};
            char meant = c;
            for (const auto& [letter, character] : letters) {
                if (c == letter) {
                    meant = character;
                }
            }
            out += meant;
        }
    }
    return out;
}

// One traced call: its name, its arguments as strace printed them, and its
// result.
struct traced_call {
    std::string name;
    std::vector<std::string> args;
    std::string result;
};

// Splits "name(arg, arg, ...) = result" at the top level: commas inside
// strings, braces, brackets and a descriptor's <path> do not count.
std::optional<traced_call> parse_call(const std::string& line) {
    static const std::regex start(R"(^([a-z_0-9]+)\()");
    std::smatch name;
    if (!std::regex_search(line, name, start)) {
        return std::nullopt;
    }
    traced_call call{name[1], {}, ""};
    std::string arg;
    int depth = 0;
    bool quoted = false;
    std::size_t i = name.length();
    for (; i < line.size(); ++i) {
        const char c = line[i];
        if (quoted) {
            arg += c;
            if (c == '\\' && i + 1 < line.size()) {
                arg += line[++i];
            } else if (c == '"') {
                quoted = false;
            }
            continue;
        }
        if (c == '"') {
            quoted = true;
        } else if (c == '{' || c == '[' || c == '(' ||
                   (c == '<' && i > 0 && std::isalnum(static_cast<unsigned char>(line[i - 1])))) {
            ++depth;
        } else if ((c == '}' || c == ']' || c == '>') && depth > 0) {
            --depth;
        } else if (c == ')' && depth > 0) {
            --depth;
        } else if (c == ')') {
            break;
        } else if (c == ',' && depth == 0) {
            call.args.push_back(arg);
            arg.clear();
            if (i + 1 < line.size() && line[i + 1] == ' ') {
                ++i;
            }
            continue;
        }
        arg += c;
    }
    if (!arg.empty()) {
        call.args.push_back(arg);
    }
    const std::size_t equals = line.find(" = ", i);
    if (equals == std::string::npos) {
        return std::nullopt;  // a call that never returned (exit_group)
    }
    call.result = line.substr(equals + 3);
    return call;
}

// A descriptor as strace -y prints it, "3</path>": its number and path.
struct descriptor {
    long number = -1;  // AT_FDCWD: -100
    std::string path;
};

std::optional<descriptor> parse_descriptor(const std::string& text) {
    static const std::regex pattern(R"(^(-?\d+|AT_FDCWD)(?:<(.*)>)?)");
    std::smatch found;
    if (!std::regex_search(text, found, pattern)) {
        return std::nullopt;
    }
    descriptor d;
    d.number = found[1] == "AT_FDCWD" ? -100 : std::stol(found[1]);
    d.path = unescaped(found[2]);
    return d;
}

// A string argument's bytes; none when it was cut short ("..." after it).
std::optional<std::string> parse_string(const std::string& text) {
    if (text.size() < 2 || text.front() != '"' || text.back() != '"') {
        return std::nullopt;
    }
    return unescaped(text.substr(1, text.size() - 2));
}

long result_number(const std::string& result) {
    try {
        return std::stol(result);
    } catch (...) {
        return -1;
    }
}

// --- The folder as the device may hold it ---

struct modelled_file {
    bytes durable;                                   // on the device
    bytes live;                                      // as the program sees it
    std::set<std::size_t> lengths;                   // had since the last sync
    std::map<std::size_t, std::set<bytes>> sectors;  // versions since then
    // Renamed since its last sync: the entry that now names it may still
    // carry another file's first cluster and size, or none, on the device.
    bool entry_unwritten = false;
    // No descriptor and no name left: its clusters are free, and an entry
    // that still points at them reads as nothing once fsck has mended it.
    bool freed = false;
};

// A name in the folder: the file it names, and the file whose first cluster
// and size its entry carries on the device (FAT32 keeps them in the entry),
// none for an entry that has none and reads as an empty file.
struct entry {
    std::size_t file;
    std::optional<std::size_t> shown;
};

bool operator==(const entry& a, const entry& b) { return a.file == b.file && a.shown == b.shown; }
bool operator<(const entry& a, const entry& b) {
    return std::tie(a.file, a.shown) < std::tie(b.file, b.shown);
}

entry whole(std::size_t file) { return {file, file}; }

using entries = std::map<std::string, entry>;  // by name

bytes sector_of(const bytes& content, std::size_t sector) {
    bytes out(sector_size, 0);
    const std::size_t from = sector * sector_size;
    for (std::size_t i = 0; i < sector_size && from + i < content.size(); ++i) {
        out[i] = content[from + i];
    }
    return out;
}

struct open_file {
    std::size_t file;
    std::uint64_t position = 0;
};

// The folder as the program sees it, and all that the device may hold of it.
struct folder_model {
    std::string folder;
    std::size_t most;
    std::vector<modelled_file> files;
    folder_contents subfolders;  // kept as they are: the tools make none
    entries durable_entries;
    entries live_entries;
    std::set<entries> entry_versions;  // since the folder's last sync
    std::map<long, open_file> open;
    std::set<long> folder_descriptors;
    power_cut_states result;
};

folder_model model_of(const std::string& folder, const folder_contents& before, std::size_t most) {
    folder_model m{folder, most, {}, {}, {}, {}, {}, {}, {}, {}};
    for (const auto& [name, content] : before) {
        if (!name.empty() && name.back() == '/') {
            m.subfolders[name] = content;
            continue;
        }
        m.live_entries[name] = whole(m.files.size());
        modelled_file file;
        file.durable = content;
        file.live = content;
        m.files.push_back(file);
    }
    m.durable_entries = m.live_entries;
    return m;
}

// The name in the folder that a path names, if it names one there.
std::optional<std::string> name_in_folder(const folder_model& m, const std::string& path,
                                          const std::string& from) {
    std::string full = !path.empty() && path.front() == '/' ? path : from + "/" + path;
    while (full.rfind(m.folder + "/./", 0) == 0) {
        full.erase(m.folder.size(), 2);
    }
    if (full.rfind(m.folder + "/", 0) != 0) {
        return std::nullopt;
    }
    std::string name = full.substr(m.folder.size() + 1);
    if (name.empty() || name.find('/') != std::string::npos) {
        return std::nullopt;
    }
    return name;
}

std::string directory_of(const folder_model& m, const std::string& arg) {
    const auto d = parse_descriptor(arg);
    return d && !d->path.empty() ? d->path : m.folder;
}

void change_entries(folder_model& m, entries changed) {
    m.live_entries = std::move(changed);
    m.entry_versions.insert(m.live_entries);
}

// A new length: the sector that holds the new end gets a version of its
// own, so that bytes cut off and grown again read as zeros.
void set_length(modelled_file& file, std::size_t length) {
    file.live.resize(length, 0);
    file.lengths.insert(length);
    file.sectors[length / sector_size].insert(sector_of(file.live, length / sector_size));
}

void write(modelled_file& file, std::uint64_t position, const std::string& data) {
    const std::size_t end = static_cast<std::size_t>(position) + data.size();
    if (end > file.live.size()) {
        set_length(file, end);
    }
    std::copy(data.begin(), data.end(), file.live.begin() + static_cast<long>(position));
    for (std::size_t s = static_cast<std::size_t>(position) / sector_size; s * sector_size < end;
         ++s) {
        file.sectors[s].insert(sector_of(file.live, s));
    }
}

void sync(modelled_file& file) {
    file.durable = file.live;
    file.lengths.clear();
    file.sectors.clear();
}

// A file's own sync also writes its inode, and with it its cluster and size
// into the entry that names it: the folder's sector that holds the entry
// goes to the device with it, though not the folder's other sectors, so the
// folder may hold that version before its own sync.
void sync_file(folder_model& m, std::size_t synced) {
    sync(m.files[synced]);
    m.files[synced].entry_unwritten = false;
    entries changed = m.live_entries;
    for (auto& [name, named] : changed) {
        if (named.file == synced) {
            named = whole(synced);
        }
    }
    if (changed != m.live_entries) {
        change_entries(m, changed);
    }
}

// The folder's sync writes its entries as they are: one whose file's inode
// is yet to be written keeps the cluster and size it had.
void sync_folder(folder_model& m) {
    m.durable_entries = m.live_entries;
    m.entry_versions.clear();
}

void sync_everything(folder_model& m) {
    for (modelled_file& file : m.files) {
        sync(file);
        file.entry_unwritten = false;
    }
    for (auto& [name, named] : m.live_entries) {
        named = whole(named.file);
    }
    sync_folder(m);
}

// FAT32 frees a file's clusters at its last close once no name is left to
// it, and at once when it has neither (a rename over it, an unlink).
void free_unused(folder_model& m) {
    for (std::size_t f = 0; f < m.files.size(); ++f) {
        const auto names = [f](const auto& item) { return item.second.file == f; };
        m.files[f].freed =
            m.files[f].freed || (std::none_of(m.open.begin(), m.open.end(), names) &&
                                 std::none_of(m.live_entries.begin(), m.live_entries.end(), names));
    }
}

// Each content the file may have on the device; none when there are more
// than most.
std::vector<bytes> possible_contents(const modelled_file& file, std::size_t most) {
    std::set<std::size_t> lengths = file.lengths;
    lengths.insert(file.durable.size());
    std::vector<std::pair<std::size_t, std::vector<bytes>>> choices;
    for (const auto& [sector, versions] : file.sectors) {
        std::set<bytes> all = versions;
        all.insert(sector_of(file.durable, sector));
        choices.emplace_back(sector, std::vector<bytes>(all.begin(), all.end()));
    }
    std::size_t count = lengths.size();
    for (const auto& [sector, versions] : choices) {
        count *= versions.size();
        if (count > most) {
            return {};
        }
    }
    std::set<bytes> out;
    std::vector<std::size_t> pick(choices.size(), 0);
    for (;;) {
        bytes image = file.durable;
        for (std::size_t c = 0; c < choices.size(); ++c) {
            const std::size_t from = choices[c].first * sector_size;
            const bytes& version = choices[c].second[pick[c]];
            if (image.size() < from + sector_size) {
                image.resize(from + sector_size, 0);
            }
            std::copy(version.begin(), version.end(), image.begin() + static_cast<long>(from));
        }
        for (const std::size_t length : lengths) {
            bytes content = image;
            content.resize(length, 0);
            out.insert(content);
        }
        std::size_t c = 0;
        while (c < choices.size() && ++pick[c] == choices[c].second.size()) {
            pick[c++] = 0;
        }
        if (c == choices.size()) {
            break;
        }
    }
    return {out.begin(), out.end()};
}

// What a name may read as on the device, its entry there being named; none
// when there are more than most.
std::vector<bytes> possible_reads(const folder_model& m, const std::string& name,
                                  const entry& named) {
    std::vector<std::optional<std::size_t>> shown = {named.shown};
    // Writeback may write the file's inode, and so its own cluster and size,
    // at any moment before its sync does.
    const auto live = m.live_entries.find(name);
    if (named.shown != named.file && m.files[named.file].entry_unwritten &&
        live != m.live_entries.end() && live->second.file == named.file) {
        shown.emplace_back(named.file);
    }
    std::set<bytes> reads;
    for (const std::optional<std::size_t>& file : shown) {
        if (!file || m.files[*file].freed) {
            reads.insert(bytes{});
        }
        if (file) {
            const std::vector<bytes> contents = possible_contents(m.files[*file], m.most);
            if (contents.empty()) {
                return {};
            }
            reads.insert(contents.begin(), contents.end());
        }
    }
    if (reads.size() > m.most) {
        return {};
    }
    return {reads.begin(), reads.end()};
}

// Adds every state the device may hold now; where they are too many to
// work out, adds none of this instant's and says so.
void add_states(folder_model& m, std::set<folder_contents>& into) {
    std::set<entries> entry_choices = m.entry_versions;
    entry_choices.insert(m.durable_entries);
    std::set<folder_contents> found;
    for (const entries& chosen : entry_choices) {
        std::vector<std::pair<std::string, std::vector<bytes>>> contents;
        std::size_t count = 1;
        for (const auto& [name, named] : chosen) {
            contents.emplace_back(name, possible_reads(m, name, named));
            count *= contents.back().second.size();
            if (count == 0 || count > m.most) {
                m.result.unmodelled.push_back("more than " + std::to_string(m.most) +
                                              " states at one instant");
                return;
            }
        }
        std::vector<std::size_t> pick(contents.size(), 0);
        for (;;) {
            folder_contents state = m.subfolders;
            for (std::size_t f = 0; f < contents.size(); ++f) {
                state[contents[f].first] = contents[f].second[pick[f]];
            }
            found.insert(state);
            std::size_t f = 0;
            while (f < contents.size() && ++pick[f] == contents[f].second.size()) {
                pick[f++] = 0;
            }
            if (f == contents.size()) {
                break;
            }
        }
    }
    into.insert(found.begin(), found.end());
}

void apply_open(folder_model& m, const traced_call& call, const std::string& line) {
    const std::size_t path_arg = call.name == "openat" ? 1 : 0;
    const auto opened = parse_descriptor(call.result);
    if (call.args.size() <= path_arg || !opened) {
        return;
    }
    if (opened->path == m.folder) {
        m.folder_descriptors.insert(opened->number);
        return;
    }
    const auto entry = name_in_folder(m, opened->path, m.folder);
    if (!entry) {
        return;
    }
    const std::string flags = call.args.size() > path_arg + 1 ? call.args[path_arg + 1] : "";
    const bool creates = call.name == "creat" || flags.find("O_CREAT") != std::string::npos;
    const bool truncates = call.name == "creat" || flags.find("O_TRUNC") != std::string::npos;
    auto found = m.live_entries.find(*entry);
    if (found == m.live_entries.end()) {
        if (!creates) {
            m.result.unmodelled.push_back("opened a file the model does not have: " + line);
            return;
        }
        m.files.push_back({});
        entries changed = m.live_entries;
        changed[*entry] = whole(m.files.size() - 1);
        change_entries(m, changed);
        found = m.live_entries.find(*entry);
    }
    const std::size_t file = found->second.file;
    if (truncates && !m.files[file].live.empty()) {
        set_length(m.files[file], 0);
    }
    if (flags.find("O_APPEND") != std::string::npos) {
        m.result.unmodelled.push_back("appends: " + line);
    }
    m.open[opened->number] = {file, 0};
}

void apply_rename(folder_model& m, const traced_call& call, const std::string& line) {
    const bool at = call.name != "rename";
    if (call.args.size() < (at ? 4u : 2u)) {
        return;
    }
    const auto from_text = parse_string(call.args[at ? 1 : 0]);
    const auto to_text = parse_string(call.args[at ? 3 : 1]);
    if (!from_text || !to_text) {
        return;
    }
    const auto from = name_in_folder(m, *from_text, at ? directory_of(m, call.args[0]) : m.folder);
    const auto to = name_in_folder(m, *to_text, at ? directory_of(m, call.args[2]) : m.folder);
    if (!from || !to || m.live_entries.count(*from) == 0) {
        if (from || to) {
            m.result.unmodelled.push_back("a rename out of or into the folder: " + line);
        }
        return;
    }
    if (*from == *to) {
        return;  // a rename onto itself changes nothing
    }
    // On FAT32 the renamed file takes over the entry of the name it is
    // given, with the cluster and size that entry holds (the replaced
    // file's), or a new entry with none (an empty file); only the writing of
    // its inode puts its own there.
    entries changed = m.live_entries;
    const std::size_t renamed = changed[*from].file;
    const auto replaced = changed.find(*to);
    changed[*to] = {renamed, replaced != changed.end() ? replaced->second.shown : std::nullopt};
    changed.erase(*from);
    change_entries(m, changed);
    m.files[renamed].entry_unwritten = true;
    free_unused(m);
}

void apply_unlink(folder_model& m, const traced_call& call) {
    const bool at = call.name == "unlinkat";
    if (call.args.size() < (at ? 2u : 1u)) {
        return;
    }
    const auto path = parse_string(call.args[at ? 1 : 0]);
    if (!path) {
        return;
    }
    const auto removed = name_in_folder(m, *path, at ? directory_of(m, call.args[0]) : m.folder);
    if (removed && m.live_entries.count(*removed) != 0) {
        entries changed = m.live_entries;
        changed.erase(*removed);
        change_entries(m, changed);
        free_unused(m);
    }
}

bool unmodelled_call(const traced_call& call, bool on_file) {
    const std::string& name = call.name;
    if (name == "link" || name == "linkat" || name == "symlink" || name == "symlinkat" ||
        name == "truncate") {
        return true;
    }
    constexpr std::array<const char*, 10> on_descriptor = {
        "mmap",     "dup",       "dup2",
        "dup3",     "writev",    "pwritev",
        "pwritev2", "fallocate", "copy_file_range",
        "sendfile"};
    return on_file &&
           (std::find(on_descriptor.begin(), on_descriptor.end(), name) != on_descriptor.end() ||
            (name == "fcntl" && call.args.size() > 1 && call.args[1].rfind("F_DUPFD", 0) == 0));
}

void apply(folder_model& m, const std::string& line) {
    const std::optional<traced_call> parsed = parse_call(line);
    if (!parsed) {
        return;
    }
    const traced_call& call = *parsed;
    const std::string& name = call.name;
    if (name == "fsync" || name == "fdatasync" || name == "syncfs" || name == "sync") {
        // A cut during the sync leaves what was there before it.
        add_states(m, m.result.any_instant);
    }
    // The descriptor a call works on, when it is one of the folder's files.
    // mmap names its descriptor fifth.
    const std::size_t descriptor_arg = name == "mmap" ? 4 : 0;
    std::optional<descriptor> target;
    if (call.args.size() > descriptor_arg) {
        target = parse_descriptor(call.args[descriptor_arg]);
    }
    if (name == "close" && target) {
        // Gone even where close reports a failure.
        m.open.erase(target->number);
        m.folder_descriptors.erase(target->number);
        free_unused(m);
        return;
    }
    const long result = result_number(call.result);
    if (result < 0) {
        return;  // failed: nothing changed
    }
    const auto open_it = target ? m.open.find(target->number) : m.open.end();
    const bool on_file = open_it != m.open.end();
    const bool on_folder = target && m.folder_descriptors.count(target->number) != 0;

    if (name == "openat" || name == "open" || name == "creat") {
        apply_open(m, call, line);
    } else if ((name == "write" || name == "pwrite64") && on_file) {
        const auto data = call.args.size() > 1 ? parse_string(call.args[1]) : std::nullopt;
        if (!data) {
            m.result.unmodelled.push_back("a write whose bytes were not all shown: " + line);
            return;
        }
        const std::string written = data->substr(0, static_cast<std::size_t>(result));
        modelled_file& file = m.files[open_it->second.file];
        if (name == "write") {
            write(file, open_it->second.position, written);
            open_it->second.position += written.size();
        } else if (call.args.size() > 3) {
            write(file, std::stoull(call.args[3]), written);
        }
    } else if ((name == "read" || name == "readv") && on_file) {
        open_it->second.position += static_cast<std::uint64_t>(result);
    } else if (name == "lseek" && on_file) {
        open_it->second.position = static_cast<std::uint64_t>(result);
    } else if (name == "ftruncate" && on_file && call.args.size() > 1) {
        set_length(m.files[open_it->second.file], std::stoull(call.args[1]));
    } else if ((name == "fsync" || name == "fdatasync") && on_file) {
        sync_file(m, open_it->second.file);
    } else if ((name == "fsync" || name == "fdatasync") && on_folder) {
        sync_folder(m);
    } else if (name == "syncfs" || name == "sync") {
        sync_everything(m);
    } else if (name == "rename" || name == "renameat" || name == "renameat2") {
        apply_rename(m, call, line);
    } else if (name == "unlink" || name == "unlinkat") {
        apply_unlink(m, call);
    } else if (unmodelled_call(call, on_file)) {
        m.result.unmodelled.push_back(line);
    }
}

}  // namespace

power_cut_states states_after_power_cut(const std::vector<std::string>& trace,
                                        const std::string& folder, const folder_contents& before,
                                        std::size_t most_states) {
    folder_model m = model_of(folder, before, most_states);
    for (const std::string& line : trace) {
        apply(m, line);
    }
    // The process's exit closes every descriptor it left open.
    m.open.clear();
    m.folder_descriptors.clear();
    free_unused(m);
    add_states(m, m.result.after_the_end);
    m.result.any_instant.insert(m.result.after_the_end.begin(), m.result.after_the_end.end());
    m.result.left = m.subfolders;
    for (const auto& [name, named] : m.live_entries) {
        m.result.left[name] = m.files[named.file].live;
    }
    return m.result;
}
