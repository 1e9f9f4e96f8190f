// A file's status queried by its name, which the record and the saves both
// need before any stream is open on it.
#ifndef FILELIB_CORE_STATUS_H
#define FILELIB_CORE_STATUS_H

#include <cstdint>
#include <string>

#include "filelib/record.h"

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
