#include "filelib/in_place.h"

#include <cerrno>
#include <filesystem>
#include <system_error>
#include <vector>

#include "filelib/durable.h"
#include "filelib/filelib.h"
#include "filelib/held.h"

// Writing over a file's bytes where they stand keeps its links, permissions
// and owner, and needs no right to write in its folder. It is done only where
// the write changes no length: a file's new length can reach the device
// before its new bytes (FAT32 and exFAT on an SD card), and a power cut then
// leaves zeros where the bytes were to be, neither old nor new. Two things
// can still go wrong: another run puts a new file in its place while this one
// writes (the bytes written then land in a file nobody sees), and a write can
// stop part-way (a full disk, a file-size limit). The first is kept out by
// holding the file, the second mended by putting the old bytes back.

namespace {

// As many new files in a row as another run could put in the file's place
// while this one takes it: more means the name is not to be had.
constexpr int most_replacements = 100;

// Takes the open file as this run's to write, waiting for another program
// that holds it. A new file that another run put in its place first is the
// one to write: it is reopened and taken in turn.
void hold_for_writing(file_record& record, const char* failure) {
    holder_wait wait;
    for (int replaced = 0;;) {
        errno = 0;
        switch (try_to_hold(record.fp)) {
            case hold::taken:
                break;
            case hold::held:
                if (!wait_for_holder(wait, record.name)) {
                    file_error(record, failure);
                }
                continue;
            case hold::failed:
                file_error(record, failure);
        }
        if (still_leads_to(record.fp, record.name)) {
            return;
        }
        if (++replaced == most_replacements) {
            file_error(record, failure);
        }
        reopen_file(record, "r+b");
    }
}

// Reads what the file held through a read-only stream of its own, under the
// record's name, so that a failure is reported as the record's. False when
// that stream is not on the file the record holds: another was put in its
// place between the two opens.
bool read_kept_bytes(const file_record& record, std::vector<std::uint8_t>& held) {
    file_record reader;
    reader.name = record.name;
    open_file(reader, "rb");
    const bool same = same_file(reader.fp, record.fp);
    if (same && !held.empty()) {
        read_from_file(reader, held.data(), static_cast<std::int32_t>(held.size()));
    }
    release_file(reader);
    return same;
}

// True when the file is known to hold more than size bytes, without opening
// it: where it is held, only an open for reading would succeed. A shorter one
// is opened all the same, so that one the player may not write is refused
// here rather than replaced.
bool known_too_long(const file_record& record, std::int32_t size) {
    std::error_code error;
    const std::uintmax_t found = std::filesystem::file_size(record.name, error);
    errno = 0;
    return !error && found > static_cast<std::uintmax_t>(size);
}

}  // namespace

bool open_in_place(file_record& record, std::int32_t size) {
    const char* const failure = record.was_open ? "Could not reopen file" : "Could not open file";
    if (known_too_long(record, size)) {
        return false;
    }
    if (record.was_open) {
        reopen_file(record, "r+b");
    } else if (!open_existing_file(record, "r+b")) {
        return false;
    }
    for (int replaced = 0;; ++replaced) {
        hold_for_writing(record, failure);
        // Checked again, now that the file is held: it may have changed, or
        // been replaced, meanwhile. Its size from a status query, and its
        // bytes through a stream of their own: the stream that writes has
        // read nothing, which FAT32 through FUSE (fusefat) needs, as it
        // loses a write that follows a read on the same descriptor.
        std::uintmax_t found = 0;
        errno = 0;
        switch (query_open_file(record.fp, found)) {
            case file_kind::failed:
                file_error(record, failure);
            case file_kind::other:
                // A device that the name leads to (/dev/full, say) has no
                // length and no bytes to keep, and its name must never be
                // renamed over: it is written as it is.
                errno = 0;
                record.kept.emplace();
                return true;
            case file_kind::regular:
                break;
        }
        if (found != static_cast<std::uintmax_t>(size)) {
            return false;
        }
        std::vector<std::uint8_t> held(static_cast<std::size_t>(size));
        if (read_kept_bytes(record, held)) {
            record.kept = std::move(held);
            return true;
        }
        if (replaced == most_replacements) {
            file_error(record, failure);
        }
        reopen_file(record, "r+b");
    }
}

void put_back_kept_bytes(file_record& record) {
    if (!record.kept || record.fp == nullptr) {
        return;
    }
    const int reason = errno;
    const std::vector<std::uint8_t> old = std::move(*record.kept);
    record.kept.reset();
    std::FILE* const fp = record.fp;
    std::clearerr(fp);
    // Each step is worth trying whatever the one before did: what is put
    // back stays put back, and a write that stopped where the failed one did
    // leaves old bytes beyond it.
    if (std::fseek(fp, 0, SEEK_SET) == 0 && !old.empty()) {
        static_cast<void>(std::fwrite(old.data(), old.size(), 1, fp));
    }
    static_cast<void>(std::fflush(fp));
    static_cast<void>(cut_to_length(fp, static_cast<std::int32_t>(old.size())));
    static_cast<void>(sync_to_device(fp));
    errno = reason;
}
