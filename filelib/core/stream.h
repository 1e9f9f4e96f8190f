// A record's stream as every layer above opens, syncs and closes it: through
// the wait for another program, with failures given back as values.
#ifndef FILELIB_CORE_STREAM_H
#define FILELIB_CORE_STREAM_H

#include "filelib/platform/failure.h"
#include "filelib/record.h"

// Opens a stream on the record's file with fopen's mode. The record keeps it
// only when the open succeeded.
maybe_failure open_stream(file_record& record, const char* mode);

// As open_stream, through the stream open on the record where there is one,
// which is closed whatever happens.
maybe_failure reopen_stream(file_record& record, const char* mode);

// Flushes what was written to the record and syncs it to the device.
maybe_failure sync_written(file_record& record);

// Closes the record's stream, which the record no longer holds afterwards.
maybe_failure close_stream(file_record& record);

#endif
