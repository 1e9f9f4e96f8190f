// The library's own side of writing a file in place (open_in_place), which
// the primitive operations need when a write or a sync fails.
#ifndef FILELIB_IN_PLACE_H
#define FILELIB_IN_PLACE_H

#include "filelib/filelib.h"

// Where open_in_place kept what the file held, writes it back over the
// file's start, cuts the file to its length and syncs it, and keeps nothing
// more. errno stays as it was: the report is the failure's, not this.
void put_back_kept_bytes(file_record& record);

#endif
