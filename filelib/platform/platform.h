// The calls that each system offers in its own way, each behind one portable
// function: the POSIX half is platform-posix.cc, the Windows half
// platform-win32.cc. Nothing here waits, and nothing reports: a failure comes
// back as a value, and a file that another program holds as outcome::held,
// for the one wait (core/wait.h) to try again. What counts as held is each
// half's own: a lock refused with EWOULDBLOCK on POSIX (take_lock), a
// sharing refusal on Windows (refused_as_held).
#ifndef FILELIB_PLATFORM_PLATFORM_H
#define FILELIB_PLATFORM_PLATFORM_H

#include <cstdint>
#include <cstdio>
#include <string>

#include "filelib/platform/failure.h"

// --- A stream's file and the device under it ---

// Asks the system to write the file under the stream to the device, once the
// stream's own buffer has been flushed. No failure also where the file is one
// that cannot be synced (a terminal, a pipe, /dev/null): it holds nothing to
// lose.
maybe_failure sync_to_device(std::FILE* fp);

// Cuts the file open on fp to length bytes (its stream flushed before).
maybe_failure cut_to_length(std::FILE* fp, std::int32_t length);

// What a status query of the file open on a stream found.
struct open_file_status {
    bool regular = false;     // a file that holds bytes; else a device, a pipe or a socket
    bool pipe = false;        // a pipe or a socket: what is written goes to a reader, if any
    std::uintmax_t size = 0;  // its size, where it is regular
};

// Queries the file open on fp through the stream, never by name.
maybe_failure query_open_file(std::FILE* fp, open_file_status& status);

// True when both streams are open on the same file.
bool same_file(std::FILE* a, std::FILE* b);

// Gives the new file the permissions of the file at model, through its open
// stream, never by name. Where they cannot be had or given, it keeps those it
// was created with, as a file created in the model's place would.
void give_permissions_of(std::FILE* fp, const std::string& model);

// --- One try at what another program can stand in the way of ---

enum class outcome {
    done,
    held,    // another program holds the file for the moment: worth a wait
    again,   // the file changed under the try: worth another at once
    failed,  // the failure says why
};

struct attempt_result {
    outcome result = outcome::done;
    failure why;  // where it failed
};

// Opens path with fopen's mode. Windows refuses the open while another
// program holds the file: held then, unless the file itself refuses it (a
// read-only file, a folder that may not be written), which fails at once.
attempt_result try_open(const std::string& path, const char* mode, std::FILE*& fp);

// As try_open, through freopen of fp, whose old stream is closed whatever
// happens: fp is null unless the result is done.
attempt_result try_reopen(const std::string& path, const char* mode, std::FILE*& fp);

// Takes the file open on fp as this run's to write in place, so that another
// run's replacement (try_lock_replaced) waits until the stream is closed: on
// POSIX an exclusive lock, taken as given where the file system keeps none;
// on Windows the stream's own sharing, which lets nobody rename or remove the
// file, already does it. again when path no longer leads to the file held:
// another run put a new file in its place first, which is the one to write.
attempt_result try_to_hold(std::FILE* fp, const std::string& path);

// Creates a file that was not there and opens it for writing in fp, held as
// this run's own until the stream is closed: while it is held, no other run
// takes it for a leftover. Failed with EEXIST when the name is taken, also by
// a symbolic link, which is therefore never followed; again when another run
// clearing away leftovers took the new file before it was held.
attempt_result create_exclusively(const std::string& path, std::FILE*& fp);

// Removes the file that create_exclusively made at path in a run that ended
// before it was renamed: a regular file with no other link, that no running
// program holds. Done once removed; again when nothing is there (any more),
// so that the name may be tried again; held while a running program holds
// it, never waited for here; failed with EEXIST where something else is
// there, which stays, or with the reason it could not be looked at or
// removed.
attempt_result remove_leftover(const std::string& path);

// The lock a replacement holds on the file it replaces, for the moment of the
// rename, and the file held open meanwhile.
struct replaced_lock {
    int fd = -1;  // none where -1
};

// Takes, without waiting, the lock of the regular file that path names, which
// a run writing it in place holds until its bytes are on the device
// (try_to_hold): held while that run goes on; again when the file was
// replaced meanwhile. Done with no lock where there is none to take (nothing
// there, a file this run may not open, a file system without locks, and
// Windows, whose writer's sharing refuses the rename instead). A lock that
// fails otherwise is a failure, never taken for one that nobody holds. The
// file stays open until release_lock where it could be opened, locked or not.
attempt_result try_lock_replaced(const std::string& path, replaced_lock& lock);
void release_lock(replaced_lock& lock);

// Renames from over to, replacing what to names. Windows refuses it while
// another program holds either file: held then.
attempt_result try_move_over(const std::string& from, const std::string& to);

// Makes the rename that put the file open on fp at to durable: the renamed
// file's own entry, then the folder's. Where the folder cannot be opened to
// sync it, its whole file system is synced. To be called while the file that
// was replaced is still open (replaced_lock), so that its clusters are not
// yet free.
maybe_failure make_rename_durable(std::FILE* fp, const std::string& to);

// --- The process's surroundings ---

// Makes the standard streams safe to use whatever the program was started
// with. On POSIX a stream that was closed (a launcher's or a cron job's
// doing) is opened on the null device, so that no game file can take its
// place and receive the menus, traces or reports meant for it; a pipe whose
// reader has gone, or a write past a file-size limit, becomes a failed write
// instead of the end of the program. Windows needs neither: its C library
// keeps descriptors 0 to 2 taken even where the process has no standard
// handle, and a broken pipe is a failed write there, never a signal, and it
// has no file-size limit. A failure is the null device's.
maybe_failure settle_standard_streams();
constexpr const char* null_device = "/dev/null";

// What Windows says of the console this process writes to.
struct console_facts {
    unsigned long processes = 0;  // that share the console; 0 where there is none
    bool input_is_console = false;
    bool output_is_console = false;
};
console_facts console_of_this_process();

// True when the window must be kept open (window.cc): the console holds this
// process alone (no shell started it) and the program reads and writes that
// console.
bool window_closes_with_program(unsigned long console_processes, bool input_is_console,
                                bool output_is_console);

#ifdef _WIN32
// The C library's errno for a Windows system error code.
int errno_for(unsigned long error);
#endif

#endif
