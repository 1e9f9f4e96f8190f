#include <cerrno>
#include <cstdio>
#include <vector>

#include "filelib/core/report.h"
#include "filelib/core/stream.h"
#include "filelib/core/wait.h"
#include "filelib/filelib.h"
#include "filelib/platform/platform.h"
#include "filelib/save/save.h"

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

// What open_in_place's one try works on, from one try to the next.
struct keeping {
    std::int32_t size;
    const char* opening;  // the report's words for a failed open or hold
    const char* step;     // the report's words should the step under way fail
    bool to_open = true;  // the stream is to be (re)opened before it is held
    bool opened = false;  // a stream was had at least once
    bool fits = false;    // a file of size bytes, or a device: one to write in place
};

// True when the file is known to hold more than size bytes, without opening
// it: where it is held, only an open for reading would succeed. A shorter one
// is opened all the same, so that one the player may not write is refused
// here rather than replaced.
bool known_too_long(const file_record& record, std::int32_t size) {
    std::uintmax_t found = 0;
    return query_named_file(record.name, found) == named_status::found &&
           found > static_cast<std::uintmax_t>(size);
}

// Reads what the file held through a read-only stream of its own, under the
// record's name, so that a failure is reported as the record's. Done, or
// again when that stream is not on the file the record holds: another was
// put in its place between the two opens.
attempt_result read_kept_bytes(const file_record& record, std::vector<std::uint8_t>& held) {
    file_record reader;
    reader.name = record.name;
    const attempt_result opened = try_open(reader.name, "rb", reader.fp);
    if (opened.result != outcome::done) {
        return opened;
    }
    const bool same = same_file(reader.fp, record.fp);
    // A file that shrank since its size was queried keeps zeros for the rest.
    if (same && !held.empty()) {
        read_from_file(reader, held.data(), static_cast<std::int32_t>(held.size()));
    }
    release_file(reader);
    return same ? attempt_result{} : attempt_result{outcome::again, {}};
}

// Checks the file again, now that it is held: it may have changed, or been
// replaced, meanwhile. Its size from a status query, and its bytes through a
// stream of their own: the stream that writes has read nothing, which FAT32
// through FUSE (fusefat) needs, as it loses a write that follows a read on
// the same descriptor.
attempt_result keep_what_it_holds(file_record& record, keeping& k) {
    open_file_status found;
    if (const maybe_failure failed = query_open_file(record.fp, found)) {
        report_failure(record.name, k.opening, *failed);
    }
    if (found.pipe) {
        // What is written into a pipe or a socket goes to whoever reads at
        // its other end, or waits there for nobody, and no file keeps it: a
        // save there would end 0 with nothing saved. It is refused as a file
        // that cannot be sought through, which a pipe is.
        report_failure(record.name, could_not_seek, failure{ESPIPE});
    }
    k.fits = !found.regular || found.size == static_cast<std::uintmax_t>(k.size);
    if (!found.regular) {
        // A device that the name leads to (/dev/full, say) has no length
        // and no bytes to keep, and its name must never be renamed over: it
        // is written as it is.
        record.save.kept.emplace();
        return {};
    }
    if (!k.fits) {
        return {};
    }
    std::vector<std::uint8_t> held(static_cast<std::size_t>(k.size));
    k.step = could_not_open;
    const attempt_result read = read_kept_bytes(record, held);
    if (read.result == outcome::done) {
        record.save.kept = std::move(held);
    }
    return read;
}

// One try at opening the file, taking it as this run's to write, and keeping
// what it holds. A new file that another run put in its place first is the
// one to write: it is reopened, to be taken at the next try, as is a stream
// whose reopen another program's hold refused (opened anew then).
attempt_result try_to_keep(file_record& record, keeping& k) {
    if (k.to_open) {
        const attempt_result opened = record.fp != nullptr
                                          ? try_reopen(record.name, "r+b", record.fp)
                                          : try_open(record.name, "r+b", record.fp);
        if (opened.result != outcome::done) {
            return opened;
        }
        k.to_open = false;
        k.opened = true;
        record.was_open = true;
    }
    k.step = k.opening;
    const attempt_result held = try_to_hold(record.fp, record.name);
    const attempt_result kept = held.result == outcome::done ? keep_what_it_holds(record, k) : held;
    if (kept.result == outcome::again) {
        k.to_open = true;
        // Reopened after the read: reported as the reopen it is, whatever
        // began the save.
        k.step = held.result == outcome::done ? could_not_reopen : k.opening;
    }
    return kept;
}

}  // namespace

bool open_in_place(file_record& record, std::int32_t size) {
    if (known_too_long(record, size)) {
        return false;
    }
    const bool was_open = record.was_open;
    const char* const opening = was_open ? could_not_reopen : could_not_open;
    keeping k{size, opening, opening};
    if (const maybe_failure failed =
            retry_while_held(record.name, [&] { return try_to_keep(record, k); })) {
        if (!was_open && !k.opened && no_such_file(*failed)) {
            return false;
        }
        report_failure(record.name, k.step, *failed);
    }
    return k.fits;
}

void put_back_kept_bytes(file_record& record) {
    if (!record.save.kept || record.fp == nullptr) {
        return;
    }
    const std::vector<std::uint8_t> old = std::move(*record.save.kept);
    record.save.kept.reset();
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
}
