#include "mapreset/reset.h"

#include <gtest/gtest.h>

#include "mapreset/game_layout.h"
#include "tests/support/scratch.h"

namespace {

using reset_test = in_scratch_test;

// The transport pass reads tile after tile without seeking and seeks only
// after a write. Windows' C runtime, unlike glibc, gives a stale byte to a
// read that follows a write on an update stream with no seek between, so this
// fails there if that seek is ever lost. Runs of transports, every kind next
// to every other, make reads follow writes at once.
TEST_F(reset_test, transport_pass_replaces_runs_of_transports) {
    const std::uint8_t pattern[] = {0x28, 0x88, 0x2C, 0x30, 0x28, 0x01,
                                    0x30, 0x30, 0x88, 0x0C, 0x2C};
    const auto replaced = [](std::uint8_t tile) -> std::uint8_t {
        return tile == 0x28 || tile == 0x88 ? 0x04 : tile == 0x2C || tile == 0x30 ? 0x00 : tile;
    };
    bytes world(static_cast<std::size_t>(world_min_length), 0x28);  // past the map: untouched
    bytes want = world;
    for (std::size_t offset = 0; offset < static_cast<std::size_t>(map_length); ++offset) {
        world[offset] = pattern[offset % sizeof pattern];
        want[offset] = replaced(world[offset]);
    }
    write_bytes(world_path, world);
    auto record = stat_file(world_path);
    open_file(*record, update_mode);
    remove_transports(*record);
    close_file(std::move(record));
    EXPECT_EQ(read_bytes(world_path), want);
}

}  // namespace
