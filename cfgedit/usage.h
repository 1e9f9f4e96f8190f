// cfgedit's answer to --help; its manual page says the same.
#ifndef CFGEDIT_USAGE_H
#define CFGEDIT_USAGE_H

// help_text appends the manual's location to this text. main checks for --help before
// --gen-defaults, so asking for help alone never writes a file.
constexpr const char* cfgedit_usage =
    "Usage: cfgedit [--gen-defaults]\n"
    "Change the QELD upgrade settings of Tessaroth in a numbered menu, and save\n"
    "them to QELD.CFG in the current directory, the game's.\n"
    "\n"
    "  --gen-defaults   write the default settings at once, without a menu\n"
    "  --help, -h, /?   show this help and change nothing\n"
    "  --version        show the version and change nothing\n"
    "\n"
    "The file name may be in any case: qeld.cfg is QELD.CFG, and keeps its name.\n";

#endif
