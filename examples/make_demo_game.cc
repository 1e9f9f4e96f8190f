// Writes a made-up PARTY.VLK and VELDARA.VLK into the current directory, so
// that mapreset can be tried without the game. Nothing here comes from the
// game's own files: the map is a pattern, with a few transports, monsters,
// an old whirlpool and moon and whirlpool records to reset.
//
//   make_demo_game          a dispersed party (member count 0)
//   make_demo_game N        a party of N members (0-255): mapreset refuses
//   make_demo_game --force  overwrite a PARTY.VLK or VELDARA.VLK that exists
//
// A real game's files are never overwritten without --force: the demo could
// be made in the game's folder by mistake.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "filelib/filelib.h"
#include "mapreset/game_layout.h"

namespace {

constexpr std::size_t party_length = 32;

struct placed {
    int row;
    int column;
    std::uint8_t tile;
};

constexpr std::array<placed, 6> transports = {
    {{2, 5, 0x2C}, {10, 20, 0x28}, {10, 21, 0x28}, {33, 40, 0x88}, {50, 12, 0x30}, {63, 63, 0x2C}}};

// Monsters as the tables hold them: the tile under each and its place.
constexpr std::array<placed, 3> monsters = {{{5, 5, 0x10}, {20, 30, 0x14}, {40, 8, 0x18}}};

bool write_file(const std::string& path, const std::vector<std::uint8_t>& content) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        std::perror(path.c_str());
        return false;
    }
    const bool written = std::fwrite(content.data(), content.size(), 1, file) == 1;
    if (std::fclose(file) != 0 || !written) {
        std::perror(path.c_str());
        return false;
    }
    return true;
}

std::size_t at(std::int32_t offset) { return static_cast<std::size_t>(offset); }

std::vector<std::uint8_t> demo_world() {
    std::vector<std::uint8_t> world(at(world_min_length), 0);
    for (std::int32_t offset = 0; offset < map_length; ++offset) {
        const bool tree = (offset / map_side + offset % map_side) % 7 == 0;
        world[at(offset)] = tree ? 0x08 : 0x10;
    }
    for (const placed& t : transports) {
        world[at(map_offset(t.row, t.column))] = t.tile;
    }
    for (std::size_t slot = 0; slot < monsters.size(); ++slot) {
        const placed& m = monsters[slot];
        world[at(map_offset(m.row, m.column))] = 0x60;  // the monster itself
        world[at(monster_table(0)) + slot] = 1;
        world[at(monster_tile_table) + slot] = m.tile;
        world[at(monster_column_table) + slot] = static_cast<std::uint8_t>(m.column);
        world[at(monster_row_table) + slot] = static_cast<std::uint8_t>(m.row);
        world[at(monster_table(4)) + slot] = 2;
    }
    // Moons and whirlpool somewhere other than where the reset puts them.
    const game_record whirlpool = {12, 50, 3, 1};
    const game_record moons = {5, 7, 3, 2};
    std::copy(whirlpool.begin(), whirlpool.end(), world.begin() + whirlpool_record_offset);
    std::copy(moons.begin(), moons.end(), world.begin() + moon_record_offset);
    return world;
}

constexpr const char* usage = "usage: make_demo_game [--force] [members]\n";
constexpr const char* usage_details =
    "  members  the party's member count, 0 to 255 (default 0)\n"
    "  --force  overwrite an existing PARTY.VLK and VELDARA.VLK\n";

struct demo_options {
    bool force = false;
    bool help = false;
    std::uint8_t members = 0;
};

// A decimal number from 0 to 255 and nothing else: no sign, no blanks.
std::optional<std::uint8_t> member_count(const char* text) {
    const std::size_t length = std::strlen(text);
    if (length == 0 || length > 3 || std::strspn(text, "0123456789") != length) {
        return std::nullopt;
    }
    const int value = std::stoi(text);
    if (value > 255) {
        return std::nullopt;
    }
    return static_cast<std::uint8_t>(value);
}

std::optional<demo_options> parse_options(int argc, char* argv[]) {
    demo_options options;
    bool counted = false;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (std::strcmp(arg, "--force") == 0) {
            options.force = true;
        } else if (std::strcmp(arg, "--help") == 0) {
            options.help = true;
        } else if (const auto count = member_count(arg); count && !counted) {
            options.members = *count;
            counted = true;
        } else {
            return std::nullopt;
        }
    }
    return options;
}

// The game file that is already there, under any case, if any.
std::optional<std::string> existing_game_file(const std::string& party, const std::string& world) {
    for (const std::string& path : {party, world}) {
        std::error_code ignored;
        if (std::filesystem::exists(path, ignored)) {
            return path;
        }
    }
    return std::nullopt;
}

}  // namespace

int main(int argc, char* argv[]) {
    const std::optional<demo_options> options = parse_options(argc, argv);
    if (!options) {
        std::fputs(usage, stderr);
        return 2;
    }
    if (options->help) {
        std::fputs(usage, stdout);
        std::fputs(usage_details, stdout);
        return 0;
    }
    // The names mapreset will use: a game in lower case is overwritten only
    // with --force, and never gets upper-case twins.
    const std::string party_file = find_file_any_case(party_path);
    const std::string world_file = find_file_any_case(world_path);
    if (const auto existing = existing_game_file(party_file, world_file);
        existing && !options->force) {
        std::fprintf(stderr,
                     "make_demo_game: %s already exists; nothing written (--force overwrites it)\n",
                     existing->c_str());
        return 1;
    }
    std::vector<std::uint8_t> party(party_length, 0x41);
    party[at(party_count_offset)] = options->members;
    if (!write_file(party_file, party) || !write_file(world_file, demo_world())) {
        return 1;
    }
    std::printf("Wrote %s (%d party members) and %s.\n", party_file.c_str(), options->members,
                world_file.c_str());
    return 0;
}
