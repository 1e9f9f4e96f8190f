// mapreset's answer to --help; its manual page says the same.
#ifndef MAPRESET_USAGE_H
#define MAPRESET_USAGE_H

// Shown for --help, -h or /?. The -d line matches main, which turns on tracing only for argc == 2,
// so -d with any other argument changes nothing.
constexpr const char* mapreset_usage =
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

#endif
