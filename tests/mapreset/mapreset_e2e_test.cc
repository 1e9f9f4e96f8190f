// Runs the built mapreset in a scratch game directory on synthetic party and
// world files, and compares the output, the status and every byte of both.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "tests/support/e2e_case.h"
#include "tests/support/run_program.h"
#include "tests/support/scratch.h"
#include "tests/support/terminal.h"
#include "tests/support/tool_texts.h"

namespace {

// What --help says, written out here rather than taken from the program's own
// text: a change to it must come with a change here, as in the manual page
// and the README.
const char* const mapreset_help =
    "Usage: mapreset [-d]\n"
    "Reset the world of Tessaroth for a new party, in the current directory, the\n"
    "game's: clear PARTY.VLK, take transports and monsters off the map in\n"
    "VELDARA.VLK, and put the moons and the whirlpool back. Refuses while a\n"
    "party exists.\n"
    "\n"
    "  -d               trace each step (as the only argument)\n"
    "  --help, -h, /?   show this help and change nothing\n"
    "  --version        show the version and change nothing\n"
    "\n"
    "File names may be in any case: party.vlk is PARTY.VLK, and keeps its name.\n";

constexpr std::size_t world_length = 4648;
constexpr std::size_t tile_table = 4512;
constexpr std::size_t column_table = 4544;
constexpr std::size_t row_table = 4576;

const char* const closing = "Game map reset.  Start Tessaroth and form a new party.\n";
const char* const refusal = "You must disperse the party before resetting the game.\n";

std::string format(const char* pattern, unsigned a, unsigned b = 0, unsigned c = 0,
                   unsigned d = 0) {
    char line[128];
    std::snprintf(line, sizeof line, pattern, a, b, c, d);
    return line;
}

struct expected_reset {
    bytes world;
    std::string trace;
};

// What a reset must do, written out afresh from the file layout, to check the
// program against.
expected_reset model_reset(bytes world) {
    std::string trace =
        "Opening file PARTY.VLK\nNumber of party members = 0\nClearing contents of party file\n"
        "Opening file VELDARA.VLK\nRemoving transport\n";
    for (unsigned offset = 0; offset < 4096; ++offset) {
        const unsigned tile = world[offset];
        if (tile == 0x28 || tile == 0x88 || tile == 0x2C || tile == 0x30) {
            trace += format("Transport: 0x%02x - offset 0x%04x = row 0x%02x, col 0x%02x\n", tile,
                            offset, offset / 64, offset % 64);
            world[offset] = (tile == 0x28 || tile == 0x88) ? 0x04 : 0x00;
        }
    }
    trace += "Removing monsters\n";
    for (std::size_t slot = 0; slot < 32; ++slot) {
        const unsigned row = world[row_table + slot];
        const unsigned column = world[column_table + slot];
        if (row >= 64 || column >= 64) {
            continue;
        }
        const unsigned under = world[row * 64 + column];
        if (under == 0x00 || under == 0x04 || under == 0x08 || under == 0x0C) {
            continue;
        }
        trace += format("Monster: row 0x%02x, col 0x%02x\n", row, column);
        world[row * 64 + column] = world[tile_table + slot];
    }
    for (std::size_t i = 4480; i < 4640; ++i) {
        world[i] = 0;
    }
    const bytes records = {0x05, 0x3A, 0x0C, 0x04, 0x00, 0x00, 0x0C, 0x04};
    std::copy(records.begin(), records.end(), world.begin() + 4640);
    world[0x3A * 64 + 0x05] = 0x30;
    trace +=
        "Resetting moon data\nResetting whirlpool\nNew Whirlpool location = row 0x3a, col 0x05\n";
    return {world, trace + closing};
}

class mapreset_test : public scratch_test {
protected:
    program_run reset(const std::vector<std::string>& args) {
        return run_program(dir, program_under_test("QELD_MAPRESET", MAPRESET_PROGRAM), args, "");
    }
    void make_game(const bytes& party, const bytes& world) {
        write_bytes(file("PARTY.VLK"), party);
        write_bytes(file("VELDARA.VLK"), world);
    }
    bytes party() const { return read_bytes(file("PARTY.VLK")); }
    bytes world() const { return read_bytes(file("VELDARA.VLK")); }
};

// A small hand-made world: every kind of tile and monster slot once.
bytes sample_world() {
    bytes world(world_length, 0x01);
    world[2 * 64 + 5] = 0x2C;  // transport at row 2, column 5: offset 133
    world[10] = 0x28;
    world[4095] = 0x88;
    world[0x3A * 64 + 0x05] = 0x30;  // the old whirlpool, on the new one's place
    world[100] = 0x30;
    // Slot 0: on a plain tile, written back. Slot 1: on a transport, judged
    // by its replacement 0x04 and kept. Slot 2: on 0x08, kept. Slot 3: row
    // off the map, skipped. Slots 4-31: empty, row 0 and column 0.
    const struct {
        std::uint8_t tile, column, row;
    } slots[] = {{0x5A, 7, 3}, {0x5B, 10, 0}, {0x5C, 1, 1}, {0x5D, 2, 64}};
    world[1 * 64 + 1] = 0x08;
    std::fill(world.begin() + tile_table, world.begin() + row_table + 32, 0);
    for (std::size_t slot = 0; slot < 4; ++slot) {
        world[tile_table + slot] = slots[slot].tile;
        world[column_table + slot] = slots[slot].column;
        world[row_table + slot] = slots[slot].row;
    }
    for (std::size_t i = 4480; i < 4480 + 32; ++i) {
        world[i] = 0x77;  // monster tables 0 and 4 hold something to clear
        world[i + 128] = 0x66;
    }
    return world;
}

TEST_F(mapreset_test, traces_every_step_with_d) {
    make_game(bytes(32, 0), sample_world());
    const program_run run = reset({"-d"});
    EXPECT_EQ(run.out,
              "Opening file PARTY.VLK\n"
              "Number of party members = 0\n"
              "Clearing contents of party file\n"
              "Opening file VELDARA.VLK\n"
              "Removing transport\n"
              "Transport: 0x28 - offset 0x000a = row 0x00, col 0x0a\n"
              "Transport: 0x30 - offset 0x0064 = row 0x01, col 0x24\n"
              "Transport: 0x2c - offset 0x0085 = row 0x02, col 0x05\n"
              "Transport: 0x30 - offset 0x0e85 = row 0x3a, col 0x05\n"
              "Transport: 0x88 - offset 0x0fff = row 0x3f, col 0x3f\n"
              "Removing monsters\n"
              "Monster: row 0x03, col 0x07\n"
              // The first empty slot writes its saved tile 0x00 at offset 0;
              // the others then find 0x00 there and leave it.
              "Monster: row 0x00, col 0x00\n"
              "Resetting moon data\n"
              "Resetting whirlpool\n"
              "New Whirlpool location = row 0x3a, col 0x05\n"
              "Game map reset.  Start Tessaroth and form a new party.\n");
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(party(), bytes(32, 0));

    bytes want = sample_world();
    want[10] = 0x04;
    want[100] = 0x00;
    want[133] = 0x00;
    want[4095] = 0x04;
    want[3 * 64 + 7] = 0x5A;
    want[0] = 0x00;
    std::fill(want.begin() + 4480, want.begin() + 4640, 0);
    const bytes records = {0x05, 0x3A, 0x0C, 0x04, 0x00, 0x00, 0x0C, 0x04};
    std::copy(records.begin(), records.end(), want.begin() + 4640);
    want[3717] = 0x30;
    EXPECT_EQ(world(), want);
    EXPECT_EQ(model_reset(sample_world()).world, want);  // the model agrees
}

TEST_F(mapreset_test, prints_only_the_closing_line_without_d) {
    // Laid out by hand, as it reads best: clang-format would pack or spread it.
    // clang-format off
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{}, {"-d", "-d"}, {"-d", "x"}, {"x", "-d"}, {"-D"}, {"d"},
          {"--help", "x"}, {"-d", "--help"}, {"--version", "-h"}, {"--HELP"}}) {
        // clang-format on
        make_game(bytes(32, 0), sample_world());
        const program_run run = reset(args);
        EXPECT_EQ(run.out, closing) << testing::PrintToString(args);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(world(), model_reset(sample_world()).world);
    }
}

// Asking what the tool does must never do it.
TEST_F(mapreset_test, help_and_version_change_nothing) {
    for (const char* ask : {"--help", "-h", "/?", "--version"}) {
        make_game(bytes(32, 0), sample_world());
        const folder_contents before = read_folder(dir);
        const program_run run = reset({ask});
        EXPECT_EQ(run.out, std::string(ask) == "--version"
                               ? expected_version("mapreset")
                               : expected_help("mapreset", mapreset_help))
            << ask;
        EXPECT_EQ(run.err, "") << ask;
        EXPECT_EQ(run.status, 0) << ask;
        EXPECT_EQ(read_folder(dir), before) << ask;
    }
}

// On Windows, a console made for mapreset alone (Explorer's, and Wine's on a
// terminal) stays after every end until the player has read the last words
// and pressed Enter; elsewhere the terminal outlives the program anyway.
TEST_F(mapreset_test, at_a_console_of_its_own_every_end_waits_for_enter) {
    if (const std::string refused = pseudo_terminal_refused(); !refused.empty()) {
        GTEST_SKIP() << refused;
    }
    struct console_end {
        const char* name;
        bytes party;
        bool world;  // VELDARA.VLK is there
        std::vector<std::string> args;
        std::string last_words;
        int status;
        bool waits;  // on Windows
    };
    bytes members(32, 0);
    members[7] = 2;
    const console_end ends[] = {
        {"reset", bytes(32, 0), true, {}, closing, 0, true},
        {"refusal", members, true, {}, refusal, 0, true},
        {"report", bytes(32, 0), false, {}, "VELDARA.VLK: Could not open file", 255, true},
        {"help", bytes(32, 0), true, {"--help"}, "The manual", 0, false},
    };
    for (const auto& end : ends) {
        SCOPED_TRACE(end.name);
        make_game(end.party, sample_world());
        if (!end.world) {
            std::filesystem::remove(file("VELDARA.VLK"));
        }
        terminal_session session =
            start_on_terminal(dir, program_under_test("QELD_MAPRESET", MAPRESET_PROGRAM), end.args);
        std::string last_words = end.last_words;
        if (!last_words.empty() && last_words.back() == '\n') {
            last_words.pop_back();  // the console may draw the line end its own way
        }
        ASSERT_TRUE(wait_until_shown(session, last_words)) << seen(session);
        if (windows_programs() && end.waits) {
            ASSERT_TRUE(wait_until_shown(session, "Press Enter to close this window."))
                << seen(session);
            EXPECT_FALSE(ends_within(session, 1)) << "it did not wait for Enter";
            type_keys(session, "\r");
        }
        EXPECT_EQ(finish(session), end.status) << seen(session);
        if (!windows_programs() || !end.waits) {
            EXPECT_EQ(session.shown.find("Press Enter"), std::string::npos) << seen(session);
        }
    }
}

TEST_F(mapreset_test, refuses_while_a_party_exists) {
    bytes members(32, 0xAB);
    members[7] = 3;
    make_game(members, sample_world());
    const program_run quiet = reset({});
    EXPECT_EQ(quiet.out, refusal);
    const program_run traced = reset({"-d"});
    EXPECT_EQ(traced.out,
              std::string("Opening file PARTY.VLK\nNumber of party members = 3\n") + refusal);
    for (const program_run& run : {quiet, traced}) {
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(run.status, 0);
    }
    EXPECT_EQ(party(), members);
    EXPECT_EQ(world(), sample_world());
}

TEST_F(mapreset_test, a_second_run_on_a_reset_world_fills_offset_zero) {
    make_game(bytes(8, 0), sample_world());
    ASSERT_EQ(reset({}).status, 0);
    bytes once = world();
    once[0] = 0x01;  // not a tile that keeps a monster slot as it is
    write_bytes(file("VELDARA.VLK"), once);
    const program_run run = reset({"-d"});
    EXPECT_EQ(run.status, 0);
    bytes twice = once;
    twice[0] = 0x00;  // every slot now is row 0, column 0 with saved tile 0x00
    twice[3717] = 0x30;
    EXPECT_EQ(world(), twice);
    EXPECT_EQ(run.out, model_reset(once).trace);
}

TEST_F(mapreset_test, touches_no_byte_outside_the_layout) {
    // Between the map and the tables, and after the records, lie bytes that
    // the reset must never change; a short party file has no count byte.
    bytes world = sample_world();
    world.resize(6000);
    for (std::size_t i = 4096; i < 4480; ++i) {
        world[i] = static_cast<std::uint8_t>(i * 7);
    }
    for (std::size_t i = 4648; i < world.size(); ++i) {
        world[i] = static_cast<std::uint8_t>(i * 13 + 0x28);
    }
    // A monster slot off the map to the right and one far below it would
    // address bytes in those areas.
    world[column_table + 3] = 200;
    world[row_table + 3] = 5;
    world[column_table + 4] = 0;
    world[row_table + 4] = 255;
    for (const std::size_t party_length : {1, 7, 8, 1000}) {
        make_game(bytes(party_length, 0x00), world);
        const program_run run = reset({"-d"});
        EXPECT_EQ(run.status, 0) << party_length;
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(run.out, model_reset(world).trace);
        EXPECT_EQ(party(), bytes(party_length, 0x00));
        const bytes after = this->world();
        ASSERT_EQ(after.size(), world.size());
        EXPECT_TRUE(std::equal(after.begin() + 4096, after.begin() + 4480, world.begin() + 4096));
        EXPECT_TRUE(std::equal(after.begin() + 4648, after.end(), world.begin() + 4648));
    }
}

TEST_F(mapreset_test, short_party_file_without_count_is_cleared) {
    make_game(bytes{9, 9, 9, 9, 9, 9, 9}, sample_world());
    const program_run run = reset({});
    EXPECT_EQ(run.out, closing);
    EXPECT_EQ(party(), bytes(7, 0));
    EXPECT_EQ(world(), model_reset(sample_world()).world);
}

// A game folder: PARTY.VLK holding `party`, VELDARA.VLK sample_world() cut to
// `world_length` bytes.
folder_contents game_of(const bytes& party, std::size_t world_length) {
    bytes world = sample_world();
    world.resize(world_length);
    return {{"PARTY.VLK", party}, {"VELDARA.VLK", world}};
}

// Each failure ends 255 with the game files as they were: a case's folder is
// the same before and after.
std::vector<e2e_case<>> failure_cases() {
    const folder_contents empty_party = game_of({}, world_length);
    const folder_contents short_world = game_of(bytes(16, 0), world_length - 1);
    const folder_contents empty_world = game_of(bytes(16, 0), 0);
    const folder_contents no_party = {{"VELDARA.VLK", sample_world()}};
    const folder_contents no_world = {{"PARTY.VLK", bytes(16, 0)}};
    // Laid out by hand, as it reads best: clang-format would pack or spread it.
    // clang-format off
    return {
        {"empty_party_file", empty_party, {}, "", "", "PARTY.VLK: Could not write to file\n", 255,
         empty_party},
        {"short_world_file", short_world, {}, "", "", "VELDARA.VLK: Invalid file size\n", 255,
         short_world},
        {"empty_world_file", empty_world, {}, "", "", "VELDARA.VLK: Invalid file size\n", 255,
         empty_world},
        {"missing_party_file", no_party, {}, "", "",
         "PARTY.VLK: Could not open file\nPARTY.VLK: No such file or directory\n", 255, no_party},
        {"missing_world_file", no_world, {}, "", "",
         "VELDARA.VLK: Could not open file\nVELDARA.VLK: No such file or directory\n", 255,
         no_world},
    };
    // clang-format on
}

class mapreset_failure : public scratch_test, public ::testing::WithParamInterface<e2e_case<>> {};

TEST_P(mapreset_failure, reports_and_leaves_the_world_alone) {
    const e2e_case<>& c = GetParam();
    fill_folder(dir, c.before);
    const program_run run =
        run_program(dir, program_under_test("QELD_MAPRESET", MAPRESET_PROGRAM), c.args, c.input);
    expect_outcome(c, run, dir);
}

INSTANTIATE_TEST_SUITE_P(failures, mapreset_failure, ::testing::ValuesIn(failure_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

// Random worlds, biased towards the tiles the reset cares about, against the
// model above: every byte of both files and the whole trace. Fewer under a
// launcher, where every run starts Wine.
TEST_F(mapreset_test, random_worlds_match_the_model) {
    const int rounds = under_launcher() ? 25 : 300;
    std::mt19937 random(20261211);
    const std::uint8_t interesting[] = {0x28, 0x88, 0x2C, 0x30, 0x00, 0x04, 0x08, 0x0C};
    auto any_byte = [&] { return static_cast<std::uint8_t>(random() & 0xFF); };
    for (int round = 0; round < rounds; ++round) {
        bytes world(world_length + random() % 64);
        for (auto& byte : world) {
            byte = random() % 3 == 0 ? interesting[random() % 8] : any_byte();
        }
        for (std::size_t slot = 0; slot < 32; ++slot) {
            // Mostly on the map, now and then off it.
            world[column_table + slot] = random() % 8 == 0 ? any_byte() : random() % 64;
            world[row_table + slot] = random() % 8 == 0 ? any_byte() : random() % 64;
        }
        bytes party(1 + random() % 40);
        for (auto& byte : party) {
            byte = any_byte();
        }
        if (party.size() > 7) {
            party[7] = 0;
        }
        make_game(party, world);
        const program_run run = reset({"-d"});
        const expected_reset want = model_reset(world);
        ASSERT_EQ(run.status, 0) << "round " << round << ": " << run.err;
        ASSERT_EQ(run.out, want.trace) << "round " << round;
        ASSERT_EQ(this->world(), want.world) << "round " << round;
        ASSERT_EQ(this->party(), bytes(party.size(), 0)) << "round " << round;
    }
}

// A folder where a game file should be cannot be opened; the system's reason
// differs between the platforms.
TEST_F(mapreset_test, a_folder_named_like_a_game_file_cannot_be_opened) {
    for (const char* folder : {"PARTY.VLK", "VELDARA.VLK"}) {
        make_game(bytes(16, 0), sample_world());
        std::filesystem::remove(file(folder));
        std::filesystem::create_directory(file(folder));
        const program_run run = reset({});
        EXPECT_EQ(run.out, "") << folder;
        EXPECT_EQ(run.err, std::string(folder) + ": Could not open file\n" + folder + ": " +
                               folder_open_reason() + "\n");
        EXPECT_EQ(run.status, 255);
        EXPECT_TRUE(std::filesystem::is_directory(file(folder)));
        std::filesystem::remove(file(folder));
    }
}

// The party file is closed last: when its cleared bytes cannot all be written
// out, the world has been reset already and the close reports the failure.
TEST_F(mapreset_test, a_party_file_that_cannot_be_written_out_fails_to_close) {
    if (windows_programs()) {
        GTEST_SKIP() << "needs a file-size limit, which Windows does not have";
    }
    // Writes up to the limit reach the file; the rest, still buffered when
    // the file is closed, do not. The whole world lies below the limit.
    bytes party(6000, 0x11);
    party[7] = 0;
    make_game(party, sample_world());
    run_options limited;
    limited.file_size_limit = 5120;
    const program_run run =
        run_program(dir, program_under_test("QELD_MAPRESET", MAPRESET_PROGRAM), {}, "", limited);
    EXPECT_EQ(run.out, closing);
    EXPECT_EQ(run.err, "PARTY.VLK: Cannot close file\nPARTY.VLK: File too large\n");
    EXPECT_EQ(run.status, 255);
    EXPECT_EQ(world(), model_reset(sample_world()).world);
    const bytes after = this->party();
    ASSERT_EQ(after.size(), party.size());
    EXPECT_EQ(bytes(after.begin(), after.begin() + 5120), bytes(5120, 0));
    EXPECT_EQ(bytes(after.begin() + 5120, after.end()), bytes(party.begin() + 5120, party.end()));
}

// Writes a party file of the given size that is a hole but for a few bytes
// (count 0 at offset 7), and returns those bytes' offsets.
std::vector<std::uintmax_t> make_sparse_party(const std::filesystem::path& path,
                                              std::uintmax_t size) {
    const std::vector<std::uintmax_t> marked = {0, size / 2, size - 1};
    write_bytes(path, {});
    std::filesystem::resize_file(path, size);
    std::fstream file(path, std::ios::binary | std::ios::in | std::ios::out);
    for (const std::uintmax_t offset : marked) {
        file.seekp(static_cast<std::streamoff>(offset));
        file.put('\x11');
    }
    return marked;
}

std::uint8_t byte_at(const std::filesystem::path& path, std::uintmax_t offset) {
    std::ifstream file(path, std::ios::binary);
    file.seekg(static_cast<std::streamoff>(offset));
    return static_cast<std::uint8_t>(file.get());
}

// The tools count sizes in 32 bits, as the game does: a party file beyond
// that could be cleared only in part, so it is refused before any byte is
// written.
TEST_F(mapreset_test, a_party_file_too_large_to_count_is_refused_untouched) {
    const std::uintmax_t size = 5ull << 29;  // 2.5 GiB, nearly all of it a hole
    const auto marked = make_sparse_party(file("PARTY.VLK"), size);
    write_bytes(file("VELDARA.VLK"), sample_world());
    const program_run run = reset({});
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "PARTY.VLK: Invalid file size\n");
    EXPECT_EQ(run.status, 255);
    EXPECT_EQ(std::filesystem::file_size(file("PARTY.VLK")), size);
    for (const std::uintmax_t offset : marked) {
        EXPECT_EQ(byte_at(file("PARTY.VLK"), offset), 0x11) << offset;
    }
    EXPECT_EQ(world(), sample_world());
}

// However large the party file, the memory it takes to clear it stays small.
TEST_F(mapreset_test, a_large_party_file_is_cleared_within_little_memory) {
    if (under_launcher()) {
        GTEST_SKIP() << "an address-space limit would bind the emulator, not the program";
    }
    const std::string limit = std::to_string(128u << 20);
    run_options limited;
    limited.wrapper = {"prlimit", "--as=" + limit, "--"};
    const std::string program = program_under_test("QELD_MAPRESET", MAPRESET_PROGRAM);
    if (run_program(dir, program, {"--version"}, "", limited).status != 0) {
        GTEST_SKIP() << "the program cannot start in " << limit
                     << " bytes of address space (a sanitizer's run-time reserves more)";
    }
    const std::uintmax_t size = 256u << 20;
    const auto marked = make_sparse_party(file("PARTY.VLK"), size);
    write_bytes(file("VELDARA.VLK"), sample_world());
    const program_run run = run_program(dir, program, {}, "", limited);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out, closing);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(std::filesystem::file_size(file("PARTY.VLK")), size);
    for (const std::uintmax_t offset : marked) {
        EXPECT_EQ(byte_at(file("PARTY.VLK"), offset), 0) << offset;
    }
}

// A world file that fails comes after the party file has been cleared; once
// it is mended, a second run finds no party and completes the reset.
TEST_F(mapreset_test, a_second_run_completes_a_reset_the_world_file_stopped) {
    bytes members(16, 0x22);
    members[7] = 0;
    write_bytes(file("PARTY.VLK"), members);
    const program_run failed = reset({});
    EXPECT_EQ(failed.err,
              "VELDARA.VLK: Could not open file\nVELDARA.VLK: No such file or directory\n");
    EXPECT_EQ(failed.status, 255);
    EXPECT_EQ(party(), bytes(16, 0));
    write_bytes(file("VELDARA.VLK"), sample_world());
    const program_run mended = reset({});
    EXPECT_EQ(mended.out, closing);
    EXPECT_EQ(mended.err, "");
    EXPECT_EQ(mended.status, 0);
    EXPECT_EQ(world(), model_reset(sample_world()).world);
}

// With both streams in one log, the report comes after the trace of the
// steps that went before the failure.
TEST_F(mapreset_test, a_shared_log_keeps_the_order_of_trace_and_report) {
    write_bytes(file("PARTY.VLK"), bytes(16, 0));
    run_options shared;
    shared.shared_log = true;
    const program_run run =
        run_program(dir, program_under_test("QELD_MAPRESET", MAPRESET_PROGRAM), {"-d"}, "", shared);
    EXPECT_EQ(run.out,
              "Opening file PARTY.VLK\n"
              "Number of party members = 0\n"
              "Clearing contents of party file\n"
              "Opening file VELDARA.VLK\n"
              "VELDARA.VLK: Could not open file\n"
              "VELDARA.VLK: No such file or directory\n");
    EXPECT_EQ(run.status, 255);
    EXPECT_EQ(party(), bytes(16, 0));
}

// The game ignores case in file names, and so does mapreset, on every system:
// it resets the files that are there, under their own names, and its trace
// keeps its fixed texts.
class mapreset_any_case : public scratch_test, public ::testing::WithParamInterface<e2e_case<>> {};

TEST_P(mapreset_any_case, resets_the_files_that_are_there) {
    const e2e_case<>& c = GetParam();
    fill_folder(dir, c.before);
    const program_run run =
        run_program(dir, program_under_test("QELD_MAPRESET", MAPRESET_PROGRAM), c.args, c.input);
    expect_outcome(c, run, dir);
}

std::vector<e2e_case<>> any_case_resets() {
    bytes dispersed(32, 0xAB);
    dispersed[7] = 0;
    bytes three(32, 0xAB);
    three[7] = 3;
    const bytes cleared(32, 0);
    const bytes world = sample_world();
    const expected_reset reset = model_reset(world);
    const std::string refused_trace =
        std::string("Opening file PARTY.VLK\nNumber of party members = 3\n") + refusal;
    // Laid out by hand, as it reads best: clang-format would pack or spread it.
    // clang-format off
    return {
        {"lower_case", {{"party.vlk", dispersed}, {"veldara.vlk", world}}, {}, "", closing, "", 0,
         folder_contents{{"party.vlk", cleared}, {"veldara.vlk", reset.world}}},
        {"mixed_case_traced", {{"Party.Vlk", dispersed}, {"VELDARA.vlk", world}}, {"-d"}, "",
         reset.trace, "", 0, folder_contents{{"Party.Vlk", cleared}, {"VELDARA.vlk", reset.world}}},
        {"refused_in_lower_case", {{"party.vlk", three}, {"veldara.vlk", world}}, {"-d"}, "",
         refused_trace, "", 0, folder_contents{{"party.vlk", three}, {"veldara.vlk", world}}},
        {"the_exact_names_win",
         {{"PARTY.VLK", dispersed}, {"party.vlk", three}, {"VELDARA.VLK", world},
          {"veldara.vlk", world}},
         {}, "", closing, "", 0,
         folder_contents{{"PARTY.VLK", cleared}, {"party.vlk", three}, {"VELDARA.VLK", reset.world},
          {"veldara.vlk", world}}},
        {"of_variants_the_first_in_byte_order",
         {{"party.vlk", three}, {"Party.vlk", dispersed}, {"veldara.vlk", world}}, {}, "", closing,
         "", 0,
         folder_contents{{"Party.vlk", cleared}, {"party.vlk", three},
                         {"veldara.vlk", reset.world}}},
        {"a_missing_world_is_named_as_the_game_names_it", {{"party.vlk", dispersed}}, {}, "", "",
         "VELDARA.VLK: Could not open file\nVELDARA.VLK: No such file or directory\n", 255,
         folder_contents{{"party.vlk", cleared}}},
        {"a_folder_of_the_name",
         {{"party.vlk", dispersed}, {"veldara.vlk/", {}}},
         {},
         "",
         "",
         std::string("veldara.vlk: Could not open file\nveldara.vlk: ") + folder_open_reason() +
             "\n",
         255,
         folder_contents{{"party.vlk", cleared}, {"veldara.vlk/", {}}}},
    };
    // clang-format on
}

INSTANTIATE_TEST_SUITE_P(folders, mapreset_any_case, ::testing::ValuesIn(any_case_resets()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
