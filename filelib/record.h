// The file record: what the library knows of one file, from stat_file until
// close_file. Every layer of the library works on it; the operations are
// filelib.h's.
#ifndef FILELIB_RECORD_H
#define FILELIB_RECORD_H

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

// What the file looked like when it was last queried. Only the size is
// used; sizes beyond the signed 32-bit range are held as its maximum, and
// marked as too large.
struct file_status {
    std::int32_t size = 0;
    bool too_large = false;
};

// A save that open_in_place or open_replacement began, and close_file ends:
// the saves' own state, which the primitive operations never read.
struct save_state {
    // open_in_place's copy of what the file held, put back by a failed write.
    std::optional<std::vector<std::uint8_t>> kept;
    std::string replacement;  // open_replacement's new file, which close_file
    std::string replaced;     // renames over the file the name leads to
};

struct file_record {
    std::string name;         // opens the file and prefixes every report
    std::FILE* fp = nullptr;  // none until the first successful open_file
    bool is_new = false;      // absent or empty when the record was made
    file_status status;       // refreshed by stat_file and open_file
    bool was_open = false;    // a stream was opened on it, and is reopened by name
    bool written = false;     // close_file syncs the file to the device
    save_state save;
};

#endif
