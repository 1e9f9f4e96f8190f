/*
 * Runs the record operations on real files in a scratch directory: each test makes a record with
 * stat_file, opens, reads, writes or seeks through it, and ends with close_file, which also frees
 * a record that never had a stream. The passing tests check the record's fields and the bytes left
 * on disk. Each failure case runs as a death test: one operation fails in a child process, and the
 * test compares its exit status and the whole of its standard error.
 */
#include "filelib/filelib.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/scratch.h"

namespace {

using ::testing::Eq;
using ::testing::ExitedWithCode;

// Paths are relative to the scratch directory, as the tools' are to the game
// directory, so reports name them the way a player sees them.
using file_record_test = in_scratch_test;

// An absent file and an empty one are both new with size 0; the one-byte file gives size 1 from
// its status query.
TEST_F(file_record_test, stat_file_marks_absent_and_empty_files_new) {
    write_bytes(file("EMPTY"), {});
    write_bytes(file("ONE"), {7});
    struct expectation {
        const char* path;
        bool is_new;
        std::int32_t size;
    };
    for (const auto& want : {expectation{"ABSENT", true, 0}, expectation{"EMPTY", true, 0},
                             expectation{"ONE", false, 1}}) {
        auto record = stat_file(want.path);
        EXPECT_EQ(record->name, want.path);
        EXPECT_EQ(record->fp, nullptr) << want.path;
        EXPECT_EQ(record->is_new, want.is_new) << want.path;
        EXPECT_EQ(record->status.size, want.size) << want.path;
        close_file(std::move(record));  // never opened: only freed
    }
}

// A path whose status query fails for another reason than absence may name
// a file that holds data: such a record is not new. (A link to itself is a
// query that fails; Windows programs cannot make one.)
TEST_F(file_record_test, stat_file_takes_a_file_it_cannot_query_for_not_new) {
    std::error_code error;
    // The error_code overload keeps a platform without symbolic links from throwing, so the test
    // is skipped instead.
    std::filesystem::create_symlink("LOOP", file("LOOP"), error);
    if (error) {
        GTEST_SKIP() << "no symbolic links here: " << error.message();
    }
    auto record = stat_file("LOOP");
    EXPECT_FALSE(record->is_new);
    // The status query failed, so the size stays 0 while the record is still not new.
    EXPECT_EQ(record->status.size, 0);
    close_file(std::move(record));
}

TEST_F(file_record_test, open_file_refreshes_the_recorded_size) {
    write_bytes(file("GROWS"), {1, 2});
    auto record = stat_file("GROWS");
    // The file grows after stat_file, so the size of 2 it recorded is stale until open_file
    // records 5.
    write_bytes(file("GROWS"), {1, 2, 3, 4, 5});
    open_file(*record, "rb");
    EXPECT_EQ(record->status.size, 5);
    EXPECT_FALSE(record->is_new);
    close_file(std::move(record));
}

TEST_F(file_record_test, open_existing_file_opens_only_a_file_that_is_there) {
    auto absent = stat_file("ABSENT");
    // Mode "r+b" does not create the absent file: the result is false, and the exists check
    // confirms nothing was made.
    EXPECT_FALSE(open_existing_file(*absent, "r+b"));
    EXPECT_EQ(absent->fp, nullptr);
    EXPECT_FALSE(std::filesystem::exists(file("ABSENT")));
    close_file(std::move(absent));

    write_bytes(file("THERE"), {1, 2, 3});
    auto there = stat_file("THERE");
    EXPECT_TRUE(open_existing_file(*there, "r+b"));
    EXPECT_NE(there->fp, nullptr);
    EXPECT_EQ(there->status.size, 3);
    close_file(std::move(there));
}

TEST_F(file_record_test, read_running_into_the_end_keeps_what_was_there) {
    write_bytes(file("SIX"), {1, 2, 3, 4, 5, 6});
    auto record = stat_file("SIX");
    open_file(*record, "rb");
    // The 0xEE filler shows which bytes the read left alone: six come from the file and the last
    // two keep the filler.
    std::uint8_t buffer[8] = {0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE};
    EXPECT_FALSE(end_of_file(*record));
    read_from_file(*record, buffer, 8);
    EXPECT_TRUE(end_of_file(*record));
    EXPECT_THAT(buffer, ::testing::ElementsAre(1, 2, 3, 4, 5, 6, 0xEE, 0xEE));
    // At the end already, even an empty read is quiet.
    read_from_file(*record, buffer, 0);
    close_file(std::move(record));
}

TEST_F(file_record_test, seek_past_the_end_then_read_meets_the_end_quietly) {
    write_bytes(file("SHORT"), {9, 9});
    auto record = stat_file("SHORT");
    open_file(*record, "rb");
    // fseek accepts a position past the end, so this seek reports nothing; the read that follows
    // finds no bytes, and byte keeps 0x55.
    seek_through_file(*record, 100, seek_from_start);
    std::uint8_t byte = 0x55;
    read_from_file(*record, &byte, 1);
    EXPECT_TRUE(end_of_file(*record));
    EXPECT_EQ(byte, 0x55);
    // A seek clears the indicator, and reads go on from the new position.
    seek_through_file(*record, -1, seek_from_end);
    EXPECT_FALSE(end_of_file(*record));
    // Offset -1 from the end of a two-byte file is position 1, whose byte is 9.
    read_from_file(*record, &byte, 1);
    EXPECT_EQ(byte, 9);
    close_file(std::move(record));
}

TEST_F(file_record_test, writes_land_at_the_seek_position_in_update_mode) {
    write_bytes(file("WORLD"), {0, 1, 2, 3, 4});
    auto record = stat_file("WORLD");
    open_file(*record, "r+b");
    const std::uint8_t tile = 0x30;
    seek_through_file(*record, 3, seek_from_start);
    write_to_file(*record, &tile, 1);
    // After the one-byte write at 3 the position is 4, so -4 from the current position is 0 and
    // the read gets bytes 0 and 1; C also requires a seek between a write and a read on an update
    // stream.
    seek_through_file(*record, -4, seek_from_current);
    std::uint8_t read_back[2] = {};
    read_from_file(*record, read_back, 2);
    close_file(std::move(record));
    EXPECT_EQ(read_back[0], 0);
    EXPECT_EQ(read_back[1], 1);
    // Only byte 3 changed; the file's length stays 5.
    EXPECT_EQ(read_bytes(file("WORLD")), (bytes{0, 1, 2, 0x30, 4}));
}

TEST_F(file_record_test, reopen_of_a_record_never_opened_opens_it) {
    write_bytes(file("CFG"), {1, 2, 3});
    auto record = stat_file("CFG");
    // The record has no stream yet, so reopen_file opens the file by name.
    reopen_file(*record, "rb");
    ASSERT_NE(record->fp, nullptr);
    std::uint8_t read_back[3] = {};
    read_from_file(*record, read_back, 3);
    EXPECT_THAT(read_back, ::testing::ElementsAre(1, 2, 3));
    close_file(std::move(record));

    auto fresh = stat_file("NEW");
    // Mode "w+b" creates NEW, which did not exist.
    reopen_file(*fresh, "w+b");
    const std::uint8_t byte = 7;
    write_to_file(*fresh, &byte, 1);
    close_file(std::move(fresh));
    EXPECT_EQ(read_bytes(file("NEW")), (bytes{7}));
}

TEST_F(file_record_test, reopen_for_writing_empties_the_file) {
    write_bytes(file("CFG"), {1, 2, 3});
    auto record = stat_file("CFG");
    open_file(*record, "rb");
    // Reopening in "w+b" empties the three-byte file, so only the byte written afterwards remains.
    reopen_file(*record, "w+b");
    const std::uint8_t byte = 7;
    write_to_file(*record, &byte, 1);
    close_file(std::move(record));
    EXPECT_EQ(read_bytes(file("CFG")), (bytes{7}));
}

// Each failure ends the process with the operation's own message, then the
// system's reason when the platform gave one.
struct fatal_case {
    // The case's printed name and its test name.
    const char* name;
    // Runs in the child process and must end it.
    void (*provoke)();
    // The exact standard error expected.
    const char* report;
};

// Lets gtest print a case by its name rather than by its raw bytes.
void PrintTo(const fatal_case& c, std::ostream* os) { *os << c.name; }

void open_absent() { open_file(*stat_file("ABSENT"), "rb"); }

void reopen_into_missing_folder() {
    write_bytes("HERE", {1});
    auto record = stat_file("HERE");
    open_file(*record, "rb");
    // The name now leads into a folder that does not exist, so the reopen fails with ENOENT.
    record->name = "missing/HERE";
    reopen_file(*record, "w+b");
}

#ifndef _WIN32
void close_on_full_device() {
    auto record = stat_file("/dev/full");
    open_file(*record, "wb");
    const std::uint8_t byte = 1;
    // The byte goes into the stream's buffer, so this write succeeds; the full device refuses it
    // only when close_file flushes.
    write_to_file(*record, &byte, 1);
    close_file(std::move(record));
}
#endif

void read_zero_length() {
    write_bytes("DATA", {1, 2});
    auto record = stat_file("DATA");
    open_file(*record, "rb");
    std::uint8_t byte = 0;
    // At the start of the file a zero-length read is fatal, with no reason line, unlike the quiet
    // one at the end.
    read_from_file(*record, &byte, 0);
}

void read_from_write_only_stream() {
    auto record = stat_file("OUT");
    open_file(*record, "wb");
    std::uint8_t byte = 0;
    read_from_file(*record, &byte, 1);
}

void write_zero_length() {
    auto record = stat_file("OUT");
    open_file(*record, "wb");
    const std::uint8_t byte = 0;
    // A length of 0 fails write_to_file's length check before fwrite, and errno stays cleared, so
    // no reason line follows.
    write_to_file(*record, &byte, 0);
}

void write_to_read_only_stream() {
    write_bytes("DATA", {1, 2});
    auto record = stat_file("DATA");
    open_file(*record, "rb");
    const std::uint8_t byte = 0;
    // fwrite on a stream opened "rb" fails and sets errno to EBADF.
    write_to_file(*record, &byte, 1);
}

void seek_before_the_start() {
    write_bytes("DATA", {1, 2});
    auto record = stat_file("DATA");
    open_file(*record, "rb");
    // A negative offset from the start makes fseek fail with EINVAL.
    seek_through_file(*record, -1, seek_from_start);
}

void seek_from_origin_past_the_end() {
    write_bytes("DATA", {1, 2});
    auto record = stat_file("DATA");
    open_file(*record, "rb");
    // Origins 3 and -1 lie outside stream_origins, so fseek is never called and errno stays 0: the
    // report is the message alone.
    seek_through_file(*record, 0, 3);
}

void seek_from_origin_before_the_start() {
    write_bytes("DATA", {1, 2});
    auto record = stat_file("DATA");
    open_file(*record, "rb");
    seek_through_file(*record, 0, -1);
}

// The record is never opened, and the caller's own message is the whole report.
void report_own_message() { file_error(*stat_file("QELD.CFG"), "Invalid file size"); }

const fatal_case fatal_cases[] = {
    {"open_absent", open_absent,
     "ABSENT: Could not open file\nABSENT: No such file or directory\n"},
    {"reopen_into_missing_folder", reopen_into_missing_folder,
     "missing/HERE: Could not reopen file\nmissing/HERE: No such file or directory\n"},
#ifndef _WIN32  // Windows has no device that is always full
    {"close_on_full_device", close_on_full_device,
     "/dev/full: Cannot close file\n/dev/full: No space left on device\n"},
#endif
    {"read_zero_length", read_zero_length, "DATA: Could not read from file\n"},
#ifdef _WIN32  // Windows' C runtime gives no reason
    {"read_from_write_only_stream", read_from_write_only_stream, "OUT: Could not read from file\n"},
#else
    {"read_from_write_only_stream", read_from_write_only_stream,
     "OUT: Could not read from file\nOUT: Bad file descriptor\n"},
#endif
    {"write_zero_length", write_zero_length, "OUT: Could not write to file\n"},
    {"write_to_read_only_stream", write_to_read_only_stream,
     "DATA: Could not write to file\nDATA: Bad file descriptor\n"},
    {"seek_before_the_start", seek_before_the_start,
     "DATA: Could not seek through file\nDATA: Invalid argument\n"},
    {"seek_from_origin_past_the_end", seek_from_origin_past_the_end,
     "DATA: Could not seek through file\n"},
    {"seek_from_origin_before_the_start", seek_from_origin_before_the_start,
     "DATA: Could not seek through file\n"},
    {"report_own_message", report_own_message, "QELD.CFG: Invalid file size\n"},
};

// The scratch fixture is a base too, so each case runs in its own scratch directory.
class fatal_report_test : public file_record_test,
                          public ::testing::WithParamInterface<fatal_case> {};

TEST_P(fatal_report_test, prints_one_report_and_exits_with_minus_one) {
    // Eq compares the entire standard error, so an extra or missing line fails the case.
    EXPECT_EXIT(GetParam().provoke(), ExitedWithCode(fatal_exit_status),
                Eq(std::string(GetParam().report)));
}

INSTANTIATE_TEST_SUITE_P(failures, fatal_report_test, ::testing::ValuesIn(fatal_cases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
