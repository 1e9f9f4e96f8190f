// The console window that Windows makes for a program started from Explorer
// or a shortcut closes the moment the program ends, before the player has
// read what it said. Such a program keeps its window open until the player
// has: in a console it shares with a shell, with redirected or piped
// streams, and on any other system, nothing changes. The library's fatal
// report keeps it open too.
#ifndef FILELIB_WINDOW_H
#define FILELIB_WINDOW_H

// Where the window would close with the program, prints "Press Enter to
// close this window." and waits for Enter, or the end of the input.
void keep_window_open();

#endif
