// The power goes at any instant of a save or a reset, on a real kernel's file
// systems: FAT32, exFAT and ext4 as Linux writes them to a device. Where the
// power-cut test works the states out from a model, this one boots this
// system's own kernel in QEMU (machine.sh), logs every write and cache flush
// that the kernel sends to the game folder's device while each scenario
// runs (dm-log-writes), and rebuilds the device at every flush and at a
// seeded sample of the cuts between two (crash_images.cc). Each state,
// mended by the file system's fsck and read back by the kernel, is held to
// the power-cut rules (power_cut_rules.h); one that cannot be mounted
// breaks them too.
//
// One machine runs every scenario, once for the whole test, in about four
// minutes. It is skipped, saying why, where QEMU, a kernel package with its
// modules, busybox or a file system's tools cannot be had (Debian:
// qemu-system-x86, linux-image-amd64, busybox-static, dosfstools,
// exfatprogs, e2fsprogs, dmsetup), or where QELD_REAL_KERNEL=off. The
// programs are those built here, or those that QELD_CFGEDIT and
// QELD_MAPRESET name, which must be Linux programs for this processor.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/faults/power_cut_rules.h"
#include "tests/faults/scenarios.h"
#include "tests/support/run_program.h"
#include "tests/support/scratch.h"

namespace {

namespace fs = std::filesystem;

const std::vector<std::string> file_systems = {"vfat", "exfat", "ext4"};
// Subsets of the writes drawn between two flushes, for each flush.
constexpr int samples_between_flushes = 8;
constexpr int skipped_status = 77;

// One outcome that the machine read back: the folder a group of states
// left, whether any fell after the run had ended, and how fsck and the
// mount went.
struct outcome {
    bool after_end = false;
    int fsck_status = 0;
    bool mounted = false;
    int images = 0;
    folder_contents files;
};

bytes from_hex(const std::string& text) {
    bytes out;
    for (std::size_t i = 0; i + 1 < text.size(); i += 2) {
        out.push_back(static_cast<std::uint8_t>(std::stoi(text.substr(i, 2), nullptr, 16)));
    }
    return out;
}

// What crash_images found: how many states it rebuilt, how many distinct
// images they made, and what those left.
struct crash_outcomes {
    int states = 0;
    int images = 0;
    std::vector<outcome> all;
};

crash_outcomes read_outcomes(const fs::path& path) {
    std::ifstream in(path);
    crash_outcomes found;
    std::vector<outcome>& all = found.all;
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        std::string kind;
        words >> kind;
        if (kind == "states") {
            words >> found.states >> found.images;
        } else if (kind == "state") {
            outcome o;
            int after_end = 0;
            int mounted = 0;
            words >> after_end >> o.fsck_status >> mounted >> o.images;
            o.after_end = after_end != 0;
            o.mounted = mounted != 0;
            all.push_back(o);
        } else if (kind == "file" && !all.empty()) {
            std::string name;
            std::string content;
            words >> name >> content;
            all.back().files[name] = from_hex(content);
        }
    }
    return found;
}

std::string text_of(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// What the machine's one run gave: where its results are, or why there are
// none.
struct machine_run {
    fs::path dir;
    bool skipped = false;
    bool failed = false;
    std::string said;
};

void write_job(const fs::path& jobs, const scenario& s) {
    const fs::path job = jobs / s.name;
    fs::create_directories(job / "before");
    fill_folder(job / "before", s.before);
    std::ofstream(job / "program") << s.program << "\n";
    std::ofstream args(job / "args");
    for (const std::string& arg : s.args) {
        args << arg << "\n";
    }
    std::ofstream(job / "input", std::ios::binary) << s.input;
}

machine_run boot_machine() {
    machine_run run;
    const char* wanted = std::getenv("QELD_REAL_KERNEL");
    if (wanted != nullptr && std::string(wanted) == "off") {
        run.skipped = true;
        run.said = "left out: QELD_REAL_KERNEL=off";
        return run;
    }
    if (under_launcher()) {
        run.skipped = true;
        run.said = "the machine runs programs built for this processor and system only";
        return run;
    }
    run.dir = make_scratch_directory();
    for (const scenario& s : power_cut_scenarios()) {
        write_job(run.dir / "jobs", s);
    }
    std::string systems;
    for (const std::string& name : file_systems) {
        systems += (systems.empty() ? "" : " ") + name;
    }
    run_options log;
    log.shared_log = true;
    const program_run booted = run_program(
        run.dir, MACHINE_SCRIPT,
        {run.dir.string(), program_path("cfgedit"), program_path("mapreset"), CRASH_IMAGES_PROGRAM,
         (run.dir / "jobs").string(), std::to_string(samples_between_flushes), systems},
        "", log);
    run.skipped = booted.status == skipped_status;
    run.said = run.skipped && booted.out.empty() ? "cannot boot the test machine" : booted.out;
    run.failed = booted.status != 0 && !run.skipped;
    return run;
}

class real_kernel_power_cut : public ::testing::TestWithParam<std::tuple<scenario, std::string>> {
protected:
    static void SetUpTestSuite() { machine = boot_machine(); }
    static void TearDownTestSuite() {
        if (!machine.dir.empty() && !machine.failed) {
            std::error_code ignored;
            fs::remove_all(machine.dir, ignored);
        }
    }
    static machine_run machine;
};

machine_run real_kernel_power_cut::machine;

TEST_P(real_kernel_power_cut, leaves_old_or_new_files_and_a_rerun_completes_them) {
    if (machine.skipped) {
        GTEST_SKIP() << machine.said;
    }
    ASSERT_FALSE(machine.failed) << machine.said << "(all is kept in " << machine.dir << ")";
    const scenario& s = std::get<0>(GetParam());
    const std::string& file_system = std::get<1>(GetParam());
    const fs::path result = machine.dir / "results" / file_system / s.name;
    ASSERT_TRUE(fs::exists(result / "states")) << "the machine left no states in " << result;

    // The run on the machine, against the same run here.
    const fs::path game = fs::path(machine.dir) / "game" / (file_system + "-" + s.name);
    make_folder(game, s.before);
    const program_run here = run_program(game, program_path(s.program), s.args, s.input);
    const folder_contents good = read_folder(game);
    ASSERT_EQ(std::stoi(text_of(result / "status")), here.status) << text_of(result / "err");
    EXPECT_EQ(text_of(result / "out"), here.out);
    EXPECT_EQ(text_of(result / "err"), here.err);
    ASSERT_EQ(read_folder(result / "left"), good) << "the machine's run left\n"
                                                  << shown(read_folder(result / "left"));

    const power_cut_run run = prepare_power_cut_run(s, good, game);
    const crash_outcomes found = read_outcomes(result / "states");
    int broken = 0;
    for (const outcome& o : found.all) {
        if (broken == 3) {
            continue;  // enough to see the fault
        }
        std::string problem;
        if (!o.mounted) {
            problem =
                "a power cut can leave a file system that cannot be mounted, even after fsck "
                "(status " +
                std::to_string(o.fsck_status) + ")";
        } else if (o.after_end && o.files != good) {
            problem = "a power cut after the run had ended 0 can leave\n" + shown(o.files) +
                      "where the run left\n" + shown(good);
        } else {
            problem = broken_rules(run, o.files, !o.after_end);
        }
        if (!problem.empty()) {
            ++broken;
            ADD_FAILURE() << file_system << ", " << s.name << ": " << problem;
        }
    }
    EXPECT_GT(found.images, 0);
    std::cout << file_system << ", " << s.name << ": " << found.states << " states, "
              << found.images << " images, " << found.all.size() << " outcomes\n";
}

INSTANTIATE_TEST_SUITE_P(
    scenarios, real_kernel_power_cut,
    ::testing::Combine(::testing::ValuesIn(power_cut_scenarios()),
                       ::testing::ValuesIn(file_systems)),
    [](const ::testing::TestParamInfo<std::tuple<scenario, std::string>>& info) {
        return std::get<1>(info.param) + "_" + std::get<0>(info.param).name;
    });

}  // namespace
