// The file-access library: one buffered stream per file, and a single fatal
// report for every failed file operation. Callers never test results: an
// operation either succeeds or the process ends with status -1.
#ifndef FILELIB_FILELIB_H
#define FILELIB_FILELIB_H

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "filelib/record.h"

// Seek origins, as the platform's streams number them.
constexpr int seek_from_start = 0;
constexpr int seek_from_current = 1;
constexpr int seek_from_end = 2;

// --- The record's stream: core/stream.cc ---

// A file that another program holds is tried again for a few seconds (on
// Windows, where such a program makes the open fail); past that, the report
// gives the reason "File in use by another program ...". So for every open
// below, and for every creation, hold and rename that a save makes.
void open_file(file_record& record, const char* mode);
// As open_file, but a name that leads to no file is no failure: false then,
// and the record stays without a stream.
bool open_existing_file(file_record& record, const char* mode);
void reopen_file(file_record& record, const char* mode);
// Closes the stream but keeps the record, so that no other program finds the
// file held while the tool waits for its player; reopen_file and
// open_in_place open it anew by name. A failed close is "Cannot close file".
void release_file(file_record& record);
// Reads one item of length bytes. Running into the end of the file is not an
// error: the buffer then holds whatever bytes were there.
void read_from_file(file_record& record, std::uint8_t* buffer, std::int32_t length);

// --- The record and the other primitive operations: file_record.cc ---

// Makes a record for the path without opening the file.
std::unique_ptr<file_record> stat_file(const std::string& path);
// Closes the stream, if any, and destroys the record. What was written is
// on the device before it returns: the stream is flushed and the file synced
// (and a replacement put in place) first; a failure of any step is
// "Cannot close file".
void close_file(std::unique_ptr<file_record> record);
// Puts what was written so far on the device, the stream staying open: for
// a step whose bytes must be there before the next one's are written, in
// whatever order the system would write them back. A failure is "Could not
// write to file": the bytes are not known to be on the device.
void sync_file(file_record& record);
void write_to_file(file_record& record, const std::uint8_t* buffer, std::int32_t length);
void seek_through_file(file_record& record, std::int32_t offset, int origin);
bool end_of_file(const file_record& record);

// Reports "<name>: <message>", then the system's reason when there is one,
// on standard error and ends the process with status -1. Standard output is
// flushed first, so the report follows whatever was printed before it.
[[noreturn]] void file_error(const file_record& record, const char* message);

// --- Saves: a new file put in an old one's place (save/replacement.cc) ---

// Opens, for writing, a new file that close_file puts in the place of the
// file the record's name leads to (through symbolic links), so that until
// then that file stays as it was and afterwards holds all that was written;
// it never exists empty or half written. The new file is created
// exclusively beside it, in the same folder so that the rename never
// crosses file systems, under the old name with the suffix appended, and
// given the old file's permissions; a stream open on the record is closed
// first. Another run's new file under that name is waited for; one that a
// run cut short left is removed. The suffix should name the tool, so that
// no file of the player's is ever taken for a leftover. Failure: "Could not
// open file", reported under the new file's name.
void open_replacement(file_record& record, const char* suffix);
// Removes the new file that a run cut short between open_replacement and
// close_file left beside the record's file, under the same suffix, if there
// is one and no running program holds it. Never waits, and never fails: one
// that cannot be removed now is open_replacement's to meet again.
void discard_replacement(const file_record& record, const char* suffix);

// --- Saves: a file's bytes written over where they stand (save/in_place.cc) ---

// Opens the record's file to write it in place ("r+b"), until close_file:
// reopened, with reopen_file's report, when a stream was open on the record
// before, else opened with open_file's report (no file is no failure: false
// then). Another run's open_replacement waits meanwhile to put a new file in
// its place, and a new file put there first is followed. What the file holds
// is kept: a write or sync that fails puts it back before the report, so
// that the file is never left part old, part new. Only a file of exactly
// size bytes is kept open so, to be written size bytes over: its length
// never changes. False, with nothing kept, when there is no file or it holds
// more or fewer bytes; a shorter one is refused first if it may not be
// written (a stream left open is open_replacement's to close). A device the
// name leads to is written as it is; a pipe or a socket, which keeps nothing
// written into it, is refused as "Could not seek through file".
bool open_in_place(file_record& record, std::int32_t size);

// --- Whole-file helpers: whole_file.cc ---

// Built on the operations above and failing through them. The records must
// be open: sources readable, destinations writable.

// The stream's size in bytes; the position is left where it was.
std::int32_t file_size(file_record& record);
// Copies the whole source over the start of the destination.
void copy_file(file_record& source, file_record& destination);
// Copies length bytes from the source's offset over the start of the
// destination; later bytes of the destination stay as they were. Bytes the
// source does not have are written as zeros.
void copy_file_n(file_record& source, file_record& destination, std::int32_t offset,
                 std::int32_t length);
// Keeps the first length bytes of the file, or pads it with zeros up to
// length; the position stays, but not past the new end.
void truncate_file(file_record& record, std::int32_t length);

// --- The game's names: any_case.cc, concat_path.cc ---

// The name under which the current directory holds the file called name,
// the way the game finds it: the name itself when an entry has exactly that
// name; else, of the entries equal to it ignoring the case of ASCII letters,
// the first in byte order; else (or when the directory cannot be listed) the
// name itself.
std::string find_file_any_case(const std::string& name);

// Joins two path parts, either of which may be null or empty, with a slash
// unless the first already ends in a slash or a back-slash. The result lives
// in one buffer shared by all calls, valid until the next call, and is cut to
// concat_path_capacity - 1 characters.
constexpr std::size_t concat_path_capacity = 4096;
const char* concat_path(const char* first, const char* second);

#endif
