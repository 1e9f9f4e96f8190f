// A record's stream, below the saves: its opens, reads and releases are
// filelib.h's (open_file, open_existing_file, reopen_file, release_file,
// read_from_file) and defined in stream.cc, so that a save reuses them; what
// a close that must not report at once needs is here.
#ifndef FILELIB_CORE_STREAM_H
#define FILELIB_CORE_STREAM_H

#include "filelib/platform/failure.h"
#include "filelib/record.h"

// Closes the record's stream, which the record no longer holds afterwards.
maybe_failure close_stream(file_record& record);

#endif
