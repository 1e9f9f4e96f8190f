#include "tests/faults/power_cut_states.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <map>
#include <optional>
#include <regex>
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
};

using entries = std::map<std::string, std::size_t>;  // name: file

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

class folder_model {
public:
    folder_model(std::string folder, const folder_contents& before, std::size_t most)
        : folder_(std::move(folder)), most_(most) {
        for (const auto& [name, content] : before) {
            if (!name.empty() && name.back() == '/') {
                subfolders_[name] = content;
                continue;
            }
            live_entries_[name] = files_.size();
            files_.push_back({content, content, {}, {}});
        }
        durable_entries_ = live_entries_;
    }

    void apply(const std::string& line);
    void finish() {
        add_states(result_.after_the_end);
        result_.any_instant.insert(result_.after_the_end.begin(), result_.after_the_end.end());
        result_.left = subfolders_;
        for (const auto& [name, file] : live_entries_) {
            result_.left[name] = files_[file].live;
        }
    }
    power_cut_states result() const { return result_; }

private:
    // The name in the folder that a path names, if it names one there.
    std::optional<std::string> name_in_folder(const std::string& path,
                                              const std::string& from) const {
        std::string full = !path.empty() && path.front() == '/' ? path : from + "/" + path;
        while (full.rfind(folder_ + "/./", 0) == 0) {
            full.erase(folder_.size(), 2);
        }
        if (full.rfind(folder_ + "/", 0) != 0) {
            return std::nullopt;
        }
        std::string name = full.substr(folder_.size() + 1);
        if (name.empty() || name.find('/') != std::string::npos) {
            return std::nullopt;
        }
        return name;
    }

    std::string directory_of(const std::string& arg) const {
        const auto d = parse_descriptor(arg);
        return d && !d->path.empty() ? d->path : folder_;
    }

    void change_entries(entries changed) {
        live_entries_ = std::move(changed);
        entry_versions_.insert(live_entries_);
    }

    void set_length(modelled_file& file, std::size_t length) {
        file.live.resize(length, 0);
        file.lengths.insert(length);
    }

    void write(std::size_t index, std::uint64_t position, const std::string& data) {
        modelled_file& file = files_[index];
        const std::size_t end = static_cast<std::size_t>(position) + data.size();
        if (end > file.live.size()) {
            set_length(file, end);
        }
        std::copy(data.begin(), data.end(), file.live.begin() + static_cast<long>(position));
        for (std::size_t s = static_cast<std::size_t>(position) / sector_size;
             s * sector_size < end; ++s) {
            file.sectors[s].insert(sector_of(file.live, s));
        }
    }

    void sync(std::size_t index) {
        modelled_file& file = files_[index];
        file.durable = file.live;
        file.lengths.clear();
        file.sectors.clear();
    }

    void sync_folder() {
        durable_entries_ = live_entries_;
        entry_versions_.clear();
    }

    void sync_everything() {
        for (std::size_t i = 0; i < files_.size(); ++i) {
            sync(i);
        }
        sync_folder();
    }

    // Each content the file may have on the device.
    std::vector<bytes> possible_contents(const modelled_file& file) const {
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
            if (count > most_) {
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

    void add_states(std::set<folder_contents>& into) {
        std::set<entries> entry_choices = entry_versions_;
        entry_choices.insert(durable_entries_);
        std::set<folder_contents> found;
        for (const entries& chosen : entry_choices) {
            std::vector<std::pair<std::string, std::vector<bytes>>> files;
            std::size_t count = 1;
            for (const auto& [name, file] : chosen) {
                files.emplace_back(name, possible_contents(files_[file]));
                count *= files.back().second.size();
                if (count == 0 || count > most_) {
                    result_.unmodelled.push_back("more than " + std::to_string(most_) +
                                                 " states at one instant");
                    return;
                }
            }
            std::vector<std::size_t> pick(files.size(), 0);
            for (;;) {
                folder_contents state = subfolders_;
                for (std::size_t f = 0; f < files.size(); ++f) {
                    state[files[f].first] = files[f].second[pick[f]];
                }
                found.insert(state);
                std::size_t f = 0;
                while (f < files.size() && ++pick[f] == files[f].second.size()) {
                    pick[f++] = 0;
                }
                if (f == files.size()) {
                    break;
                }
            }
        }
        into.insert(found.begin(), found.end());
    }

    std::string folder_;
    std::size_t most_;
    std::vector<modelled_file> files_;
    folder_contents subfolders_;
    entries durable_entries_;
    entries live_entries_;
    std::set<entries> entry_versions_;
    std::map<long, open_file> open_;
    std::set<long> folder_descriptors_;
    power_cut_states result_;
};

void folder_model::apply(const std::string& line) {
    const std::optional<traced_call> parsed = parse_call(line);
    if (!parsed) {
        return;
    }
    const traced_call& call = *parsed;
    const std::string& name = call.name;
    const bool syncs = name == "fsync" || name == "fdatasync" || name == "syncfs" || name == "sync";
    if (syncs) {
        // A cut during the sync leaves what was there before it.
        add_states(result_.any_instant);
    }
    const long result = result_number(call.result);
    if (result < 0) {
        return;  // failed: nothing changed
    }
    // The descriptor a call works on, when it is one of the folder's files.
    // mmap names its descriptor fifth.
    const std::size_t descriptor_arg = name == "mmap" ? 4 : 0;
    std::optional<descriptor> target;
    if (call.args.size() > descriptor_arg) {
        target = parse_descriptor(call.args[descriptor_arg]);
    }
    const auto open_it = target ? open_.find(target->number) : open_.end();
    const bool on_file = open_it != open_.end();
    const bool on_folder = target && folder_descriptors_.count(target->number) != 0;

    if (name == "openat" || name == "open" || name == "creat") {
        const std::size_t path_arg = name == "openat" ? 1 : 0;
        const auto opened = parse_descriptor(call.result);
        if (call.args.size() <= path_arg || !opened) {
            return;
        }
        if (opened->path == folder_) {
            folder_descriptors_.insert(opened->number);
            return;
        }
        const auto entry = name_in_folder(opened->path, folder_);
        if (!entry) {
            return;
        }
        const std::string flags = call.args.size() > path_arg + 1 ? call.args[path_arg + 1] : "";
        const bool creates = name == "creat" || flags.find("O_CREAT") != std::string::npos;
        const bool truncates = name == "creat" || flags.find("O_TRUNC") != std::string::npos;
        auto found = live_entries_.find(*entry);
        if (found == live_entries_.end()) {
            if (!creates) {
                result_.unmodelled.push_back("opened a file the model does not have: " + line);
                return;
            }
            files_.push_back({});
            entries changed = live_entries_;
            changed[*entry] = files_.size() - 1;
            change_entries(changed);
            found = live_entries_.find(*entry);
        }
        if (truncates && !files_[found->second].live.empty()) {
            set_length(files_[found->second], 0);
        }
        if (flags.find("O_APPEND") != std::string::npos) {
            result_.unmodelled.push_back("appends: " + line);
        }
        open_[opened->number] = {found->second, 0};
    } else if (name == "close") {
        if (target) {
            open_.erase(target->number);
            folder_descriptors_.erase(target->number);
        }
    } else if ((name == "write" || name == "pwrite64") && on_file) {
        const auto data = call.args.size() > 1 ? parse_string(call.args[1]) : std::nullopt;
        if (!data) {
            result_.unmodelled.push_back("a write whose bytes were not all shown: " + line);
            return;
        }
        const std::string written = data->substr(0, static_cast<std::size_t>(result));
        if (name == "write") {
            write(open_it->second.file, open_it->second.position, written);
            open_it->second.position += written.size();
        } else if (call.args.size() > 3) {
            write(open_it->second.file, std::stoull(call.args[3]), written);
        }
    } else if ((name == "read" || name == "readv") && on_file) {
        open_it->second.position += static_cast<std::uint64_t>(result);
    } else if (name == "lseek" && on_file) {
        open_it->second.position = static_cast<std::uint64_t>(result);
    } else if (name == "ftruncate" && on_file && call.args.size() > 1) {
        set_length(files_[open_it->second.file], std::stoull(call.args[1]));
    } else if ((name == "fsync" || name == "fdatasync") && on_file) {
        sync(open_it->second.file);
    } else if ((name == "fsync" || name == "fdatasync") && on_folder) {
        sync_folder();
    } else if (name == "syncfs" || name == "sync") {
        sync_everything();
    } else if (name == "rename" || name == "renameat" || name == "renameat2") {
        const bool at = name != "rename";
        if (call.args.size() < (at ? 4u : 2u)) {
            return;
        }
        const auto from_text = parse_string(call.args[at ? 1 : 0]);
        const auto to_text = parse_string(call.args[at ? 3 : 1]);
        if (!from_text || !to_text) {
            return;
        }
        const auto from = name_in_folder(*from_text, at ? directory_of(call.args[0]) : folder_);
        const auto to = name_in_folder(*to_text, at ? directory_of(call.args[2]) : folder_);
        if (!from || !to || live_entries_.count(*from) == 0) {
            if (from || to) {
                result_.unmodelled.push_back("a rename out of or into the folder: " + line);
            }
            return;
        }
        entries changed = live_entries_;
        changed[*to] = changed[*from];
        changed.erase(*from);
        change_entries(changed);
    } else if (name == "unlink" || name == "unlinkat") {
        const bool at = name == "unlinkat";
        if (call.args.size() < (at ? 2u : 1u)) {
            return;
        }
        const auto path = parse_string(call.args[at ? 1 : 0]);
        if (!path) {
            return;
        }
        const auto removed = name_in_folder(*path, at ? directory_of(call.args[0]) : folder_);
        if (removed && live_entries_.count(*removed) != 0) {
            entries changed = live_entries_;
            changed.erase(*removed);
            change_entries(changed);
        }
    } else if (on_file &&
               (name == "mmap" || name == "dup" || name == "dup2" || name == "dup3" ||
                name == "writev" || name == "pwritev" || name == "pwritev2" ||
                name == "fallocate" || name == "copy_file_range" || name == "sendfile" ||
                (name == "fcntl" && call.args.size() > 1 && call.args[1].find("F_DUPFD") == 0))) {
        result_.unmodelled.push_back(line);
    } else if (name == "link" || name == "linkat" || name == "symlink" || name == "symlinkat" ||
               name == "truncate") {
        result_.unmodelled.push_back(line);
    }
}

}  // namespace

power_cut_states states_after_power_cut(const std::vector<std::string>& trace,
                                        const std::string& folder, const folder_contents& before,
                                        std::size_t most_states) {
    folder_model model(folder, before, most_states);
    for (const std::string& line : trace) {
        model.apply(line);
    }
    model.finish();
    return model.result();
}
