// What it takes to get a file's bytes onto the device and to put a new file
// in an old one's place without two runs defeating each other: calls that
// each system offers in its own way. Each function sets errno when it fails,
// so that file_error can give the reason.
#ifndef FILELIB_DURABLE_H
#define FILELIB_DURABLE_H

#include <cstdint>
#include <cstdio>
#include <string>

// Asks the system to write the file under the stream to the device, once the
// stream's own buffer has been flushed. True also where the file is one that
// cannot be synced (a terminal, a pipe, /dev/null): it holds nothing to lose.
bool sync_to_device(std::FILE* fp);

// Creates a file that was not there and opens it for writing, held as this
// run's own until the stream is closed: while it is held, no other run takes
// it for a leftover (remove_leftover). Fails with EEXIST when the name is
// taken, also by a symbolic link, which is therefore never followed.
std::FILE* create_exclusively(const std::string& path);

// What remove_leftover found at its path.
enum class leftover {
    removed,   // a file that a run cut short left, now gone
    gone,      // nothing there (any more): the name may be tried again
    in_use,    // a run that is still going holds it; try again shortly
    not_ours,  // something else, which stays (errno EEXIST)
    failed,    // it could not be looked at or removed (errno says why)
};

// Removes the file that create_exclusively made at path in a run that ended
// before it was renamed: a regular file with no other link, that no running
// program holds. Never waits: one that is held is in_use.
leftover remove_leftover(const std::string& path);

// True when the open of path that just failed was refused because another
// program holds the file for the moment: on Windows a sharing or lock
// violation, or a denied access that the file itself does not cause. Always
// false on POSIX, where no open is refused for that.
bool open_refused_as_held(const std::string& path);

// What try_to_hold found.
enum class hold {
    taken,   // the file is this run's to write until its stream is closed
    held,    // another program holds it (errno EWOULDBLOCK)
    failed,  // errno says why
};

// Takes the file open on fp for this run to write in place, without waiting,
// so that a replacement (replace_durably) waits until the stream is closed.
// On POSIX an exclusive lock, taken as given where the file system keeps
// none; on Windows the stream's own sharing, which lets nobody rename or
// remove the file, already does it.
hold try_to_hold(std::FILE* fp);

// True when path, through any symbolic links, still leads to the file open
// on fp: a file renamed over it since it was opened makes it false.
bool still_leads_to(std::FILE* fp, const std::string& path);

// True when both streams are open on the same file.
bool same_file(std::FILE* a, std::FILE* b);

// What a status query of the file open on a stream found.
enum class file_kind {
    regular,  // a file that holds bytes, of the size given
    other,    // a device, a pipe: no length to keep
    failed,   // the query failed (errno says why)
};

// Queries the file open on fp, through the stream, and gives its size where
// it is a regular file.
file_kind query_open_file(std::FILE* fp, std::uintmax_t& size);

// Cuts the file open on fp to length bytes (its stream flushed before).
bool cut_to_length(std::FILE* fp, std::int32_t length);

// Gives the new file the permissions of the file at model, through its open
// stream, never by name. Where they cannot be had or given, it keeps those it
// was created with, as a file created in the model's place would.
void give_permissions_of(std::FILE* fp, const std::string& model);

// Renames from, the file open on fp, to to, replacing what to names, and
// makes the rename itself durable (the folder entry); where the folder cannot
// be opened to sync it, its whole file system is synced. renamed tells
// whether the rename happened, also when the function fails. A file at to
// that another run writes in place (try_to_hold), or another program holds,
// is waited for (wait_for_holder): its writer's bytes are then replaced
// whole, never lost under the new file.
bool replace_durably(std::FILE* fp, const std::string& from, const std::string& to, bool& renamed);

#ifdef _WIN32
// The C library's errno for a Windows system error code, for file_error.
int errno_for(unsigned long error);
#endif

#endif
