// What the primitive operations ask of a save that open_in_place or
// open_replacement began on a record, without knowing how it is made.
#ifndef FILELIB_SAVE_SAVE_H
#define FILELIB_SAVE_SAVE_H

#include "filelib/platform/failure.h"
#include "filelib/record.h"

// --- save.cc ---

// Puts what was written on the device, and a replacement in its place; the
// stream stays open, and is the caller's to close. Where that fails, bytes
// written in place are put back, and a replacement that was not renamed is
// removed; one that was renamed but whose new name could not be synced
// stays in place.
maybe_failure finish_save(file_record& record);

// Flushes and syncs what was written so far, the save going on; where that
// fails, bytes written in place are put back.
maybe_failure sync_save(file_record& record);

// --- in_place.cc ---

// Puts the file back as it was before a save in place, as far as the system
// lets it, after a write or sync that failed: writes what open_in_place kept
// back over the file's start, cuts the file to its length and syncs it, and
// keeps nothing more. Nothing to do for any other record: a replacement
// leaves the file itself untouched until close_file.
void put_back_kept_bytes(file_record& record);

// --- replacement.cc ---

// Puts the replacement, whose bytes finish_save has just synced (unsynced:
// they could not be), in place while it is still open, and so still this
// run's own, and makes the new name durable. Where it was not renamed, it is
// removed: nobody else can have taken it.
maybe_failure put_replacement_in_place(file_record& record, const maybe_failure& unsynced);

#endif
