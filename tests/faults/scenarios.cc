#include "tests/faults/scenarios.h"

#include <algorithm>
#include <cstddef>
#include <fstream>

#include "tests/support/run_program.h"

void PrintTo(const scenario& s, std::ostream* out) { *out << s.name; }

std::string program_path(const char* program) {
    return std::string(program) == "cfgedit"
               ? program_under_test("QELD_CFGEDIT", CFGEDIT_PROGRAM)
               : program_under_test("QELD_MAPRESET", MAPRESET_PROGRAM);
}

void make_folder(const std::filesystem::path& folder, const folder_contents& files) {
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    fill_folder(folder, files);
}

std::vector<std::string> read_lines(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

namespace {

constexpr std::size_t tile_table = 4512;
constexpr std::size_t column_table = 4544;
constexpr std::size_t row_table = 4576;

// A world without monsters or transports: every tile 0x01, every monster
// slot empty (0xFF, off the map).
bytes empty_world() {
    bytes world(4648, 0x01);
    for (std::size_t slot = 0; slot < 32; ++slot) {
        world[column_table + slot] = 0xFF;
        world[row_table + slot] = 0xFF;
    }
    return world;
}

void place_monster(bytes& world, std::size_t slot, std::size_t row, std::size_t column,
                   std::uint8_t under) {
    world[column_table + slot] = static_cast<std::uint8_t>(column);
    world[row_table + slot] = static_cast<std::uint8_t>(row);
    world[row * 64 + column] = 0x50;
    world[tile_table + slot] = under;
}

// A world with two transports and a monster, all in the map's first sector.
bytes sample_world() {
    bytes world = empty_world();
    world[10] = 0x28;   // a ship
    world[200] = 0x2C;  // a skiff
    place_monster(world, 0, 2, 3, 0x07);
    return world;
}

// Transports and monsters spread over the map's sectors, a monster on a
// transport among them, and an old whirlpool: a reset writes in most of them.
bytes busy_world() {
    bytes world = empty_world();
    world[10] = 0x28;
    world[700] = 0x2C;
    world[2100] = 0x88;
    world[4000] = 0x30;
    place_monster(world, 0, 20, 5, 0x07);
    place_monster(world, 1, 50, 60, 0x09);
    world[column_table + 2] = 700 % 64;  // on the skiff, judged by the water
    world[row_table + 2] = 700 / 64;
    world[tile_table + 2] = 0x0B;
    return world;
}

}  // namespace

bool monster_positions_cleared(const folder_contents& files) {
    const auto world = files.find("VELDARA.VLK");
    constexpr std::size_t end = row_table + 32;
    return world != files.end() && world->second.size() >= end &&
           std::all_of(world->second.begin() + column_table, world->second.begin() + end,
                       [](std::uint8_t byte) { return byte == 0; });
}

namespace {

const bytes dispersed_party = {9, 9, 9, 9, 9, 9, 9, 0, 9, 9, 9, 9};
const bytes party_of_three = {9, 9, 9, 9, 9, 9, 9, 3, 9, 9, 9, 9};
const bytes stored_settings = {0, 0, 1, 0, 1, 1};
const bytes short_settings = {0, 1, 0};

}  // namespace

std::vector<scenario> saves_and_resets() {
    const folder_contents game = {{"PARTY.VLK", dispersed_party}, {"VELDARA.VLK", sample_world()}};
    // Laid out by hand, as it reads best: clang-format would pack or spread it.
    // clang-format off
    return {
        {"edit_and_save", "cfgedit", {}, "3\n4\n7\n", {{"QELD.CFG", stored_settings}}},
        {"edit_and_save_a_short_file", "cfgedit", {}, "3\n7\n", {{"QELD.CFG", short_settings}}},
        {"defaults_into_a_new_file", "cfgedit", {"--gen-defaults"}, "", {}},
        {"defaults_over_a_file", "cfgedit", {"--gen-defaults"}, "", {{"QELD.CFG", stored_settings}}},
        {"defaults_over_a_file_too_long", "cfgedit", {"--gen-defaults"}, "",
         {{"QELD.CFG", bytes(8, 0)}}},
        {"quit_without_saving", "cfgedit", {}, "3\n8\n", {{"QELD.CFG", stored_settings}}},
        {"reset", "mapreset", {}, "", game},
        {"reset_traced", "mapreset", {"-d"}, "", game},
        {"reset_a_busy_world", "mapreset", {}, "",
         {{"PARTY.VLK", dispersed_party}, {"VELDARA.VLK", busy_world()}}},
        {"refusal", "mapreset", {}, "", {{"PARTY.VLK", party_of_three}, {"VELDARA.VLK", sample_world()}}},
    };
    // clang-format on
}

// The two saves added tell failed calls nothing new: one over an empty file
// grows it as one over a short file does (an empty file whose status cannot
// be queried is loaded, and reading its no bytes fails); one over a file
// named in lower case keeps its name (a folder that cannot be listed holds
// only the exact name).
std::vector<scenario> power_cut_scenarios() {
    std::vector<scenario> all = saves_and_resets();
    all.push_back({"edit_and_save_an_empty_file", "cfgedit", {}, "3\n7\n", {{"QELD.CFG", {}}}});
    all.push_back({"edit_and_save_a_short_lower_case_file",
                   "cfgedit",
                   {},
                   "3\n7\n",
                   {{"qeld.cfg", {0, 1, 0}}}});
    return all;
}
