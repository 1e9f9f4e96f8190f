/*
 * Tests file_size, copy_file, copy_file_n and truncate_file on real files in a scratch folder.
 * Each test writes bytes with write_bytes, opens a record on them, runs the helper, closes the
 * record and compares the bytes read back. Death tests check the exact report and
 * fatal_exit_status when a zero-length read or a write into a read-only stream is refused. On
 * POSIX, two tests also check that a save's file stays locked and that a file-size limit cannot
 * leave a cut file short.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "filelib/filelib.h"
#include "tests/support/scratch.h"

#ifndef _WIN32
#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <unistd.h>
#endif

namespace {

using whole_file_test = in_scratch_test;

// Gives first, first+1 and so on; the uint8_t cast wraps past 255, so counting(3, 0xFF) gives
// 0xFF, 0x00, 0x01.
bytes counting(std::size_t length, std::uint8_t first) {
    bytes content(length);
    for (std::size_t i = 0; i < length; ++i) {
        content[i] = static_cast<std::uint8_t>(first + i);
    }
    return content;
}

// Writes the content before stat_file, so the record is made for the file as it now stands; the
// record is left open in mode for the caller to close.
std::unique_ptr<file_record> opened(const char* path, const bytes& content, const char* mode) {
    write_bytes(path, content);
    auto record = stat_file(path);
    open_file(*record, mode);
    return record;
}

// Asks the stream directly rather than through the library, so a failure shows in the test as -1
// instead of a report.
long position(const file_record& record) { return std::ftell(record.fp); }

TEST_F(whole_file_test, file_size_leaves_the_position_alone) {
    auto empty = opened("EMPTY", {}, "rb");
    EXPECT_EQ(file_size(*empty), 0);
    EXPECT_EQ(position(*empty), 0);
    close_file(std::move(empty));

    auto data = opened("DATA", counting(37, 0), "rb");
    // Positions at the start, inside, at the end and past it (50 in a 37-byte file): each must
    // come back unchanged after file_size.
    for (const std::int32_t at : {0, 5, 37, 50}) {
        seek_through_file(*data, at, seek_from_start);
        EXPECT_EQ(file_size(*data), 37) << at;
        EXPECT_EQ(position(*data), at);
    }
    close_file(std::move(data));
}

struct copy_case {
    const char* name;
    std::int32_t offset;
    std::int32_t length;  // -1: copy_file, the whole source
    bytes after;
};

// Lets gtest name each instance by its case name rather than printing its bytes.
void PrintTo(const copy_case& c, std::ostream* os) { *os << c.name; }

// Source: 10 bytes 0xA0..0xA9; destination: 20 bytes 0..19, positioned at 15.
const copy_case copy_cases[] = {
    {"whole_file", 0, -1, {0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7, 0xA8, 0xA9,
                           10,   11,   12,   13,   14,   15,   16,   17,   18,   19}},
    {"from_an_offset", 4, 3, {0xA4, 0xA5, 0xA6, 3,  4,  5,  6,  7,  8,  9,
                              10,   11,   12,   13, 14, 15, 16, 17, 18, 19}},
    {"past_the_source_end_gives_zeros", 8, 5, {0xA8, 0xA9, 0,  0,  0,  5,  6,  7,  8,  9,
                                               10,   11,   12, 13, 14, 15, 16, 17, 18, 19}},
};

class copy_test : public whole_file_test, public ::testing::WithParamInterface<copy_case> {};

// The destination stands at 15 before the copy, yet the bytes land at offset 0. For example,
// from_an_offset puts source bytes 4 to 6 (0xA4 to 0xA6) over destination bytes 0 to 2 and leaves
// bytes 3 to 19 as they were.
TEST_P(copy_test, lands_at_the_start_of_the_destination) {
    const copy_case& c = GetParam();
    auto source = opened("SOURCE", counting(10, 0xA0), "rb");
    auto destination = opened("DEST", counting(20, 0), "r+b");
    seek_through_file(*destination, 15, seek_from_start);
    // A negative length selects copy_file, which copies file_size(source) = 10 bytes from offset
    // 0.
    if (c.length < 0) {
        copy_file(*source, *destination);
    } else {
        copy_file_n(*source, *destination, c.offset, c.length);
    }
    close_file(std::move(source));
    close_file(std::move(destination));
    EXPECT_EQ(read_bytes("DEST"), c.after);
    // The source was opened rb, and the copy must leave it byte for byte as it was.
    EXPECT_EQ(read_bytes("SOURCE"), counting(10, 0xA0));
}

INSTANTIATE_TEST_SUITE_P(copies, copy_test, ::testing::ValuesIn(copy_cases),
                         [](const auto& info) { return std::string(info.param.name); });

struct truncate_case {
    std::int32_t position_before;
    std::int32_t length;
    bytes after;
    long position_after;
};

// With {7, 4}, position 7 lies past the new length and comes back to min(7, 4) = 4. {2, 4} keeps
// 2, and {3, 13} pads three zeros at the end and returns to 3.
TEST_F(whole_file_test, truncate_keeps_the_head_and_a_position_within_it) {
    const truncate_case cases[] = {
        {7, 4, {1, 2, 3, 4}, 4},
        {2, 4, {1, 2, 3, 4}, 2},
        {10, 10, counting(10, 1), 10},
        {3, 13, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 0, 0, 0}, 3},  // grows with zeros
    };
    for (const truncate_case& c : cases) {
        // Rewritten for each case, so every case starts from the ten bytes 1 to 10 at position 0.
        auto record = opened("TRUNC", counting(10, 1), "r+b");
        seek_through_file(*record, c.position_before, seek_from_start);
        truncate_file(*record, c.length);
        EXPECT_EQ(position(*record), c.position_after) << c.position_before << " " << c.length;
        close_file(std::move(record));
        EXPECT_EQ(read_bytes("TRUNC"), c.after) << c.position_before << " " << c.length;
    }
}

// A zero-length read transfers no item, and the seek or rewind before it has
// cleared the end-of-file indicator that would excuse it.
TEST_F(whole_file_test, zero_lengths_cannot_be_read) {
    const std::string report = "SOURCE: Could not read from file\n";
    const auto opened_source = [](const char* mode) {
        auto source = stat_file("SOURCE");
        open_file(*source, mode);
        return source;
    };
    write_bytes("SOURCE", counting(10, 0));
    // With length 0, the read of SOURCE comes before any write, so the report names SOURCE, not
    // DEST.
    EXPECT_EXIT(copy_file_n(*opened_source("rb"), *opened("DEST", {}, "wb"), 0, 0),
                ::testing::ExitedWithCode(fatal_exit_status), ::testing::Eq(report));
    // A length of 0 is refused at its read of no bytes, so the process ends before the file can be
    // cut.
    EXPECT_EXIT(truncate_file(*opened_source("r+b"), 0),
                ::testing::ExitedWithCode(fatal_exit_status), ::testing::Eq(report));
    // The failed truncation has not emptied the file. (A Windows death test
    // works in a scratch directory of its own, so only POSIX can tell.)
    EXPECT_EQ(read_bytes("SOURCE"), counting(10, 0));
}

// The helpers work on a record opened for a save as on any other: one
// written in place stays held by this run, and a new file, opened for
// writing alone, is never read.
TEST_F(whole_file_test, truncate_and_copy_work_on_a_record_opened_for_a_save) {
    write_bytes("CFG", counting(6, 1));
    auto in_place = stat_file("CFG");
    // Opened in place for a save of 6 bytes. Cutting to 4 and then padding to 5 leaves 1, 2, 3, 4,
    // 0.
    ASSERT_TRUE(open_in_place(*in_place, 6));
    truncate_file(*in_place, 4);
    truncate_file(*in_place, 5);
#ifndef _WIN32
    // A second descriptor asks for an exclusive lock without waiting; it must be refused while the
    // record still holds the file.
    const int other = ::open("CFG", O_RDONLY);
    ASSERT_GE(other, 0);
    EXPECT_NE(::flock(other, LOCK_EX | LOCK_NB), 0) << "truncate_file let go of the file";
    ::close(other);
#endif
    close_file(std::move(in_place));
    EXPECT_EQ(read_bytes("CFG"), (bytes{1, 2, 3, 4, 0}));

    // The replacement is padded to 5 zeros, gets 7, 8, 9 copied over its start and is cut to 4,
    // giving 7, 8, 9, 0. Closing puts it in CFG's place and leaves no ".new" file.
    auto source = opened("SOURCE", counting(3, 7), "rb");
    auto replacement = stat_file("CFG");
    open_replacement(*replacement, ".new");
    truncate_file(*replacement, 5);
    copy_file(*source, *replacement);
    truncate_file(*replacement, 4);
    close_file(std::move(replacement));
    close_file(std::move(source));
    EXPECT_EQ(read_folder("."), (folder_contents{{"CFG", {7, 8, 9, 0}}, {"SOURCE", {7, 8, 9}}}));
}

#ifndef _WIN32
// A file cut to a shorter length is never emptied on the way, so a write
// that fails (here: past a file-size limit smaller than the length kept)
// cannot leave it empty or short.
void truncate_under_a_file_size_limit_of_two_bytes() {
    // Ignored, so that a write past the limit fails with an error instead of killing the child.
    std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit = {};
    // Below the 4 bytes kept: the child must still exit 0 with the file cut to 1, 2, 3, 4, so the
    // cut needs no write past byte 2.
    limit.rlim_cur = limit.rlim_max = 2;
    ::setrlimit(RLIMIT_FSIZE, &limit);
    auto record = stat_file("TRUNC");
    open_file(*record, "r+b");
    truncate_file(*record, 4);
    close_file(std::move(record));
    std::exit(0);
}

TEST_F(whole_file_test, truncate_never_leaves_the_file_empty_or_short) {
    write_bytes("TRUNC", counting(8, 1));
    EXPECT_EXIT(truncate_under_a_file_size_limit_of_two_bytes(), ::testing::ExitedWithCode(0),
                ::testing::Eq(""));
    EXPECT_EQ(read_bytes("TRUNC"), (bytes{1, 2, 3, 4}));
}
#endif

TEST_F(whole_file_test, copy_into_a_read_only_stream_cannot_write) {
    // DEST is opened rb, so the copy's write fails and the report gives the failed write and then
    // the system's reason.
    EXPECT_EXIT(
        {
            auto source = opened("SOURCE", counting(10, 0), "rb");
            auto destination = opened("DEST", counting(3, 0), "rb");
            copy_file(*source, *destination);
        },
        ::testing::ExitedWithCode(fatal_exit_status),
        ::testing::Eq(std::string("DEST: Could not write to file\nDEST: Bad file descriptor\n")));
}

}  // namespace
