#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "filelib/filelib.h"
#include "tests/support/scratch.h"

#ifndef _WIN32
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <thread>
#endif

namespace {

namespace fs = std::filesystem;

using in_place_test = in_scratch_test;

void write_all(file_record& record, const bytes& content) {
    write_to_file(record, content.data(), static_cast<std::int32_t>(content.size()));
}

TEST_F(in_place_test, keeps_what_the_file_holds_and_writes_over_it) {
    write_bytes(file("CFG"), {9, 9, 9, 8, 8, 8});
    auto record = stat_file("CFG");
    ASSERT_TRUE(open_in_place(*record, 6));
    ASSERT_TRUE(record->save.kept.has_value());
    EXPECT_EQ(*record->save.kept, (bytes{9, 9, 9, 8, 8, 8}));
    write_all(*record, {1, 2, 3, 4, 5, 6});
    close_file(std::move(record));
    EXPECT_EQ(read_folder(dir), (folder_contents{{"CFG", {1, 2, 3, 4, 5, 6}}}));
}

// No file, or one whose length a write over it would change: the caller
// makes a new one.
TEST_F(in_place_test, refuses_a_file_absent_or_of_another_length) {
    const folder_contents files = {{"EMPTY", {}}, {"LONG", bytes(7, 9)}, {"SHORT", bytes(5, 9)}};
    fill_folder(dir, files);
    for (const char* name : {"ABSENT", "EMPTY", "LONG", "SHORT"}) {
        auto record = stat_file(name);
        EXPECT_FALSE(open_in_place(*record, 6)) << name;
        EXPECT_FALSE(record->save.kept.has_value()) << name;
        close_file(std::move(record));
    }
    EXPECT_EQ(read_folder(dir), files);
}

// A file that was opened and let go of (the loaded settings while the menu
// waits) is opened anew, and reported as a reopen.
TEST_F(in_place_test, a_file_let_go_of_is_reopened) {
    write_bytes(file("CFG"), {9, 9});
    auto record = stat_file("CFG");
    open_file(*record, "rb");
    release_file(*record);
    EXPECT_EQ(record->fp, nullptr);
    fs::remove(file("CFG"));
    EXPECT_EXIT(open_in_place(*record, 6), ::testing::ExitedWithCode(fatal_exit_status),
                ::testing::StartsWith("CFG: Could not reopen file\n"));
}

#ifndef _WIN32
// Another run holds the file while it puts a new one in its place: the save
// in place waits for it, then writes the new file, never the replaced one.
TEST_F(in_place_test, follows_a_new_file_put_in_place_meanwhile) {
    write_bytes(file("CFG"), {9, 9});
    write_bytes(file("NEW"), {7, 7});
    const int other = ::open("CFG", O_RDONLY);
    ASSERT_GE(other, 0);
    ASSERT_EQ(::flock(other, LOCK_EX), 0);
    std::thread replacing([other] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        fs::rename("NEW", "CFG");
        ::close(other);
    });
    auto record = stat_file("CFG");
    const bool opened = open_in_place(*record, 2);
    replacing.join();
    ASSERT_TRUE(opened);
    EXPECT_EQ(*record->save.kept, (bytes{7, 7}));
    write_all(*record, {1, 2});
    close_file(std::move(record));
    EXPECT_EQ(read_folder(dir), (folder_contents{{"CFG", {1, 2}}}));
}
#endif

}  // namespace
