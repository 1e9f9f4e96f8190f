// A record's stream and its file's status, below the saves: its opens,
// reads and releases are filelib.h's (open_file, open_existing_file,
// reopen_file, release_file, read_from_file) and defined in stream.cc, so
// that a save reuses them; here is what the layers above need besides: a
// close that does not report at once, and the status query by name, which
// the record and the saves both make before any stream is open.
#ifndef FILELIB_CORE_STREAM_H
#define FILELIB_CORE_STREAM_H

#include <cstdint>
#include <string>

#include "filelib/platform/failure.h"
#include "filelib/record.h"

// Closes the record's stream, which the record no longer holds afterwards.
maybe_failure close_stream(file_record& record);

enum class named_status {
    found,   // a regular file, of the size given
    absent,  // nothing there, or nothing that holds bytes to load (a folder)
    failed,  // the query itself failed: the file may well be there
};

named_status query_named_file(const std::string& name, std::uintmax_t& size);

// As query_named_file, recording a size found in status. errno is cleared
// again: a tool that finds the size wrong reports it through file_error,
// which must not give a reason the query left.
named_status query_status(const std::string& name, file_status& status);

#endif
