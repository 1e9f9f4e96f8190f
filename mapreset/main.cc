// mapreset: clears the party and resets the world map so that a new party
// can be started.
#include <cstdio>
#include <cstring>

#include "console/tool_info.h"
#include "filelib/filelib.h"
#include "filelib/standard_streams.h"
#include "filelib/window.h"
#include "mapreset/game_layout.h"
#include "mapreset/reset.h"
#include "mapreset/usage.h"

int main(int argc, char* argv[]) {
    // Runs before any game file is opened, so that no game file can take the place of a closed
    // standard stream.
    prepare_standard_streams();
    if (answer_tool_info_request(argc, argv, "mapreset", mapreset_usage)) {
        return 0;
    }
    // Tracing is on only when -d is the sole argument; any other arguments are ignored.
    verbose = argc == 2 && std::strcmp(argv[1], "-d") == 0;

    trace("Opening file %s\n", party_path);
    auto party = stat_file(find_file_any_case(party_path));
    open_file(*party, update_mode);
    // With any party member left, the tool refuses and exits 0, clearing nothing and never opening
    // the world file.
    if (party_member_count(*party) != 0) {
        std::printf("You must disperse the party before resetting the game.\n");
        close_file(std::move(party));
        keep_window_open();
        return 0;
    }
    trace("Clearing contents of party file\n");
    // The party is cleared before the world is opened, and its record stays open until after the
    // world file is closed.
    clear_party_file(*party);

    trace("Opening file %s\n", world_path);
    auto world = stat_file(find_file_any_case(world_path));
    open_file(*world, update_mode);
    reset_world(*world);
    close_file(std::move(world));

    std::printf("Game map reset.  Start Tessaroth and form a new party.\n");
    close_file(std::move(party));
    keep_window_open();
    return 0;
}
