// What it takes to get a file's bytes onto the device and to put a new file
// in an old one's place: calls that each system offers in its own way. Each
// function sets errno when it fails, so that file_error can give the reason.
#ifndef FILELIB_DURABLE_H
#define FILELIB_DURABLE_H

#include <cstdio>
#include <string>

// Asks the system to write the file under the stream to the device, once the
// stream's own buffer has been flushed. True also where the file is one that
// cannot be synced (a terminal, a pipe, /dev/null): it holds nothing to lose.
bool sync_to_device(std::FILE* fp);

// Creates a file that was not there and opens it for writing. Fails when the
// name is taken, also by a symbolic link, which is therefore never followed.
std::FILE* create_exclusively(const std::string& path);

// Renames from to to, replacing what to names, and makes the rename itself
// durable where the system allows it (the folder entry). On failure the
// rename may or may not have happened.
bool replace_durably(const std::string& from, const std::string& to);

#endif
