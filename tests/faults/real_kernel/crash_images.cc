// Runs inside the test machine of the real-kernel power-cut test: reads the
// log that dm-log-writes kept of every write and cache flush the kernel sent
// to the game folder's device while a tool ran, and rebuilds the device as a
// power cut could have left it, the way crash-consistency checkers replay
// such a log:
// - at every flush, with every write logged before it;
// - between two flushes, with all that the first made durable, the FUA
//   writes up to a point (durable as they complete), and a seeded sample of
//   subsets of the other writes up to that point (still in the device's
//   cache, each there or not).
// Each image is mended by the file system's own fsck, mounted through a loop
// device and read back. What the folder holds is written out once for each
// distinct outcome, with whether a state that leaves it falls after the
// tool had ended (the log's mark "qeld-end").
//
//   crash_images LOG BASE_IMAGE FSTYPE FOLDER SEED SAMPLES OUT
//
// LOG is the log device, BASE_IMAGE the device as it was when logging began,
// FSTYPE vfat, exfat or ext4, FOLDER the game folder's path within the file
// system, SAMPLES the subsets drawn between two flushes. OUT gets lines:
//   states <states looked at> <distinct images among them>
//   state <after_end 0|1> <fsck status> <mounted 0|1> <images that left it>
//   file <name> <bytes in hex>
//   end
// Linux only, and only for the test machine: it mounts and runs fsck.
#include <fcntl.h>
#include <linux/loop.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The log's layout, as drivers/md/dm-log-writes.c writes it: a super block
// at sector 0, then for each entry one block of its own (the entry, and a
// mark's name after it) followed by the blocks written.
constexpr std::uint64_t log_magic = 0x6a736677736872ULL;
constexpr std::uint64_t flush_flag = 1;
constexpr std::uint64_t fua_flag = 2;
constexpr std::uint64_t discard_flag = 4;
constexpr std::uint64_t mark_flag = 8;
constexpr std::size_t entry_header = 32;
constexpr const char* end_mark = "qeld-end";
constexpr const char* run_mark = "qeld-run";

struct log_entry {
    std::uint64_t sector = 0;  // in the log's sectors
    std::uint64_t flags = 0;
    std::string mark;
    std::vector<char> data;  // what was written; zeros for a discard
};

struct write_log {
    std::uint32_t sector_size = 512;
    std::vector<log_entry> entries;
};

std::uint64_t little_endian(const char* at, int width) {
    std::uint64_t value = 0;
    for (int i = width - 1; i >= 0; --i) {
        value = (value << 8) | static_cast<unsigned char>(at[i]);
    }
    return value;
}

[[noreturn]] void fail(const std::string& why) {
    std::cerr << "crash_images: " << why << "\n";
    std::exit(2);
}

write_log read_log(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<char> super(512);
    if (!in.read(super.data(), 512) || little_endian(super.data(), 8) != log_magic) {
        fail("no write log in " + path);
    }
    write_log log;
    const std::uint64_t count = little_endian(super.data() + 16, 8);
    log.sector_size = static_cast<std::uint32_t>(little_endian(super.data() + 24, 4));
    std::vector<char> block(log.sector_size);
    in.seekg(log.sector_size);
    for (std::uint64_t i = 0; i < count; ++i) {
        if (!in.read(block.data(), log.sector_size)) {
            fail("the write log ends before its entry " + std::to_string(i));
        }
        log_entry entry;
        entry.sector = little_endian(block.data(), 8);
        const std::uint64_t sectors = little_endian(block.data() + 8, 8);
        entry.flags = little_endian(block.data() + 16, 8);
        const std::uint64_t data_length = little_endian(block.data() + 24, 8);
        if ((entry.flags & mark_flag) != 0) {
            const std::size_t length =
                std::min<std::size_t>(data_length, log.sector_size - entry_header);
            entry.mark.assign(block.data() + entry_header, length);
        } else {
            entry.data.resize(sectors * log.sector_size);
            if ((entry.flags & discard_flag) == 0 &&
                !in.read(entry.data.data(), static_cast<std::streamsize>(entry.data.size()))) {
                fail("the write log ends in the data of its entry " + std::to_string(i));
            }
        }
        log.entries.push_back(std::move(entry));
    }
    return log;
}

// One state to rebuild: the entries applied, in the log's order.
struct crash_state {
    std::vector<std::size_t> applied;
    bool after_end = false;
};

bool is_write(const log_entry& entry) { return !entry.data.empty(); }

// The states worth looking at: those from the last flush before the tool
// started on (before it, the folder is as the test made it).
std::vector<crash_state> pick_states(const write_log& log, std::uint32_t seed, int samples) {
    const auto& entries = log.entries;
    std::size_t run = 0;
    std::size_t end = entries.size();
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (entries[i].mark == run_mark) {
            run = i;
        } else if (entries[i].mark == end_mark) {
            end = i;
        }
    }
    // Flush points: the log's start, each flush, and its end.
    std::vector<std::size_t> flushes = {0};
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if ((entries[i].flags & flush_flag) != 0) {
            flushes.push_back(i);
        }
    }
    flushes.push_back(entries.size());
    std::mt19937 random(seed);
    std::vector<crash_state> states;
    for (std::size_t f = 0; f + 1 < flushes.size(); ++f) {
        const std::size_t from = flushes[f];
        const std::size_t to = flushes[f + 1];
        if (to < run) {
            continue;
        }
        std::vector<std::size_t> durable;
        for (std::size_t i = 0; i < from; ++i) {
            if (is_write(entries[i])) {
                durable.push_back(i);
            }
        }
        // At the flush that ends this stretch: all of it.
        crash_state whole{durable, to > end};
        for (std::size_t i = from; i < to; ++i) {
            if (is_write(entries[i])) {
                whole.applied.push_back(i);
            }
        }
        states.push_back(whole);
        std::vector<std::size_t> cached;
        for (std::size_t i = from; i < to; ++i) {
            if (is_write(entries[i])) {
                cached.push_back(i);
            }
        }
        if (cached.empty()) {
            continue;
        }
        for (int s = 0; s < samples; ++s) {
            // A cut after some entry of the stretch, each earlier write kept
            // or lost, a FUA write kept.
            const std::size_t cut = from + random() % (to - from);
            crash_state state{durable, cut > end};
            const std::uint32_t odds = random() % 3;  // how many of them survive
            for (std::size_t i = from; i <= cut; ++i) {
                if (!is_write(entries[i])) {
                    continue;
                }
                if ((entries[i].flags & fua_flag) != 0 || random() % 3 < odds) {
                    state.applied.push_back(i);
                }
            }
            states.push_back(state);
        }
    }
    return states;
}

// What a state's image holds where it differs from the base: for each
// sector written, the entry whose write it keeps.
std::map<std::uint64_t, std::size_t> image_of(const write_log& log, const crash_state& state) {
    const std::uint64_t per_sector = log.sector_size;
    std::map<std::uint64_t, std::size_t> written;
    for (const std::size_t i : state.applied) {
        const log_entry& entry = log.entries[i];
        for (std::uint64_t s = 0; s < entry.data.size() / per_sector; ++s) {
            written[entry.sector + s] = i;
        }
    }
    return written;
}

std::vector<char> read_whole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_at(int fd, const char* data, std::size_t length, std::uint64_t offset) {
    while (length > 0) {
        const ssize_t done = ::pwrite(fd, data, length, static_cast<off_t>(offset));
        if (done <= 0) {
            fail("cannot write the crash image: " + std::string(std::strerror(errno)));
        }
        data += done;
        length -= static_cast<std::size_t>(done);
        offset += static_cast<std::uint64_t>(done);
    }
}

// The image made anew: the base's blocks that hold anything, then the
// entries.
void build_image(const std::string& path, const std::vector<char>& base, const write_log& log,
                 const crash_state& state) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0 || ::ftruncate(fd, static_cast<off_t>(base.size())) != 0) {
        fail("cannot make the crash image " + path);
    }
    constexpr std::size_t block = 4096;
    for (std::size_t at = 0; at < base.size(); at += block) {
        const std::size_t length = std::min(block, base.size() - at);
        const auto begin = base.begin() + static_cast<long>(at);
        if (std::any_of(begin, begin + static_cast<long>(length), [](char c) { return c != 0; })) {
            write_at(fd, base.data() + at, length, at);
        }
    }
    for (const std::size_t i : state.applied) {
        const log_entry& entry = log.entries[i];
        write_at(fd, entry.data.data(), entry.data.size(), entry.sector * log.sector_size);
    }
    ::close(fd);
}

int run_command(const std::vector<std::string>& words) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 1);
        ::dup2(null, 2);
        std::vector<char*> argv;
        for (const auto& word : words) {
            argv.push_back(const_cast<char*>(word.c_str()));
        }
        argv.push_back(nullptr);
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// The file system's own check, mending what it can, as a player's system
// would before the game reads the card.
int check(const std::string& fstype, const std::string& image) {
    if (fstype == "vfat") {
        return run_command({"fsck.vfat", "-a", "-w", image});
    }
    if (fstype == "exfat") {
        return run_command({"fsck.exfat", "-y", image});
    }
    return run_command({"e2fsck", "-f", "-p", image});
}

std::string hex(const std::vector<char>& content) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (const char c : content) {
        const auto byte = static_cast<unsigned char>(c);
        out += digits[byte >> 4];
        out += digits[byte & 15];
    }
    return out;
}

// The folder's files, in name order, as "file" lines; empty when the image
// could not be mounted.
std::string read_back(const std::string& fstype, const std::string& image,
                      const std::string& folder, bool& mounted) {
    mounted = false;
    const int control = ::open("/dev/loop-control", O_RDWR | O_CLOEXEC);
    const int number = control < 0 ? -1 : ::ioctl(control, LOOP_CTL_GET_FREE);
    if (control >= 0) {
        ::close(control);
    }
    if (number < 0) {
        fail("no loop device");
    }
    const std::string device = "/dev/loop" + std::to_string(number);
    const int loop = ::open(device.c_str(), O_RDWR | O_CLOEXEC);
    const int backing = ::open(image.c_str(), O_RDWR | O_CLOEXEC);
    if (loop < 0 || backing < 0 || ::ioctl(loop, LOOP_SET_FD, backing) != 0) {
        fail("cannot attach " + image + " to " + device);
    }
    ::close(backing);
    std::string out;
    fs::create_directories("/crash");
    if (::mount(device.c_str(), "/crash", fstype.c_str(), MS_NOATIME, nullptr) == 0) {
        mounted = true;
        std::map<std::string, std::vector<char>> files;
        std::error_code error;
        for (const auto& item : fs::directory_iterator("/crash/" + folder, error)) {
            const std::string name = item.path().filename().string();
            files[item.is_directory() ? name + "/" : name] =
                item.is_directory() ? std::vector<char>() : read_whole(item.path().string());
        }
        for (const auto& [name, content] : files) {
            out += "file " + name + " " + hex(content) + "\n";
        }
        if (::umount("/crash") != 0) {
            fail("cannot unmount the crash image");
        }
    }
    ::ioctl(loop, LOOP_CLR_FD, 0);
    ::close(loop);
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 8) {
        fail("usage: crash_images LOG BASE_IMAGE FSTYPE FOLDER SEED SAMPLES OUT");
    }
    const std::string fstype = argv[3];
    const std::string folder = argv[4];
    const write_log log = read_log(argv[1]);
    const std::vector<char> base = read_whole(argv[2]);
    const std::vector<crash_state> states =
        pick_states(log, static_cast<std::uint32_t>(std::stoul(argv[5])), std::stoi(argv[6]));
    // Each outcome once, with how many states gave it. States whose images
    // are the same (a lost write that a later one overwrote, say) are
    // checked once.
    std::map<std::string, int> outcomes;
    std::set<std::map<std::uint64_t, std::size_t>> images;
    const std::string image = "/tmp/crash.img";
    for (const crash_state& state : states) {
        if (!images.insert(image_of(log, state)).second) {
            continue;
        }
        build_image(image, base, log, state);
        const int checked = check(fstype, image);
        bool mounted = false;
        const std::string files = read_back(fstype, image, folder, mounted);
        const std::string head = std::to_string(state.after_end ? 1 : 0) + " " +
                                 std::to_string(checked) + " " + (mounted ? "1" : "0");
        ++outcomes[head + "\n" + files];
    }
    std::ofstream out(argv[7]);
    out << "states " << states.size() << " " << images.size() << "\n";
    for (const auto& [outcome, count] : outcomes) {
        const std::size_t line_end = outcome.find('\n');
        out << "state " << outcome.substr(0, line_end) << " " << count << "\n"
            << outcome.substr(line_end + 1) << "end\n";
    }
    std::cout << "crash_images: " << states.size() << " states, " << images.size() << " images, "
              << outcomes.size() << " outcomes\n";
    return out ? 0 : 2;
}
