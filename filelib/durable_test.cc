// The calls each system makes its own way, tried on the system the tests run
// on: natively, and as Windows programs under Wine.
#include "filelib/durable.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "tests/support/scratch.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

namespace fs = std::filesystem;

using durable_test = in_scratch_test;

TEST_F(durable_test, a_written_file_is_synced) {
    std::FILE* const fp = std::fopen("DATA", "wb");
    ASSERT_NE(fp, nullptr);
    EXPECT_EQ(std::fwrite("\1\0\1\3\1\1", 6, 1, fp), 1u);
    EXPECT_EQ(std::fflush(fp), 0);
    EXPECT_TRUE(sync_to_device(fp)) << std::strerror(errno);
    EXPECT_EQ(std::fclose(fp), 0);
    EXPECT_EQ(read_bytes(file("DATA")), (bytes{1, 0, 1, 3, 1, 1}));
}

#ifndef _WIN32
TEST_F(durable_test, a_device_that_holds_nothing_needs_no_sync) {
    std::FILE* const fp = std::fopen("/dev/null", "wb");
    ASSERT_NE(fp, nullptr);
    EXPECT_TRUE(sync_to_device(fp)) << std::strerror(errno);
    std::fclose(fp);
}
#endif

TEST_F(durable_test, an_exclusive_create_never_takes_a_name_in_use) {
    std::FILE* const fp = create_exclusively("NEW");
    ASSERT_NE(fp, nullptr) << std::strerror(errno);
    EXPECT_EQ(std::fwrite("\7", 1, 1, fp), 1u);
    EXPECT_EQ(std::fclose(fp), 0);
    EXPECT_EQ(read_bytes(file("NEW")), (bytes{7}));

    errno = 0;
    EXPECT_EQ(create_exclusively("NEW"), nullptr);
    EXPECT_EQ(errno, EEXIST);
    EXPECT_EQ(read_bytes(file("NEW")), (bytes{7}));
}

// Made by the test's own system: a Windows program under Wine sees the Linux
// link as the file it points at, so this runs natively only.
#ifndef _WIN32
TEST_F(durable_test, an_exclusive_create_never_follows_a_link) {
    fs::create_symlink("TARGET", file("LINK"));
    errno = 0;
    EXPECT_EQ(create_exclusively("LINK"), nullptr);
    EXPECT_EQ(errno, EEXIST);
    EXPECT_FALSE(fs::exists(file("TARGET")));
}
#endif

TEST_F(durable_test, a_replacement_takes_the_old_files_place_while_held) {
    write_bytes(file("OLD"), {9, 9, 9, 9, 9, 9, 9, 9});
    for (const char* old : {"OLD", "ABSENT"}) {
        std::FILE* const fp = create_exclusively("NEW");
        ASSERT_NE(fp, nullptr) << std::strerror(errno);
        EXPECT_EQ(std::fwrite("\1\2\3", 3, 1, fp), 1u);
        EXPECT_EQ(std::fflush(fp), 0);
        bool renamed = false;
        EXPECT_TRUE(replace_durably(fp, "NEW", old, renamed))
            << old << ": " << std::strerror(errno);
        EXPECT_TRUE(renamed) << old;
        EXPECT_EQ(std::fclose(fp), 0);
        EXPECT_EQ(read_bytes(file(old)), (bytes{1, 2, 3})) << old;
        EXPECT_FALSE(fs::exists(file("NEW"))) << old;
    }

    std::FILE* const fp = create_exclusively("NEW");
    ASSERT_NE(fp, nullptr);
    bool renamed = true;
    errno = 0;
    EXPECT_FALSE(replace_durably(fp, "GONE", "ABSENT", renamed));
    EXPECT_FALSE(renamed);
    EXPECT_EQ(errno, ENOENT);
    std::fclose(fp);
    EXPECT_EQ(read_bytes(file("ABSENT")), (bytes{1, 2, 3}));
}

// Each thing that can lie under a new file's name, and what a run that finds
// it there may do with it.
TEST_F(durable_test, only_a_leftover_that_no_run_holds_is_removed) {
    write_bytes(file("LEFT"), {1, 0, 1});
    EXPECT_EQ(remove_leftover("LEFT"), leftover::removed);
    EXPECT_FALSE(fs::exists(file("LEFT")));
    EXPECT_EQ(remove_leftover("LEFT"), leftover::gone);

    std::FILE* const held = create_exclusively("HELD");
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(remove_leftover("HELD"), leftover::in_use);
    EXPECT_TRUE(fs::exists(file("HELD")));
    std::fclose(held);
    EXPECT_EQ(remove_leftover("HELD"), leftover::removed);

    fs::create_directory(file("FOLDER"));
    errno = 0;
    EXPECT_EQ(remove_leftover("FOLDER"), leftover::not_ours);
    EXPECT_EQ(errno, EEXIST);
    EXPECT_TRUE(fs::is_directory(file("FOLDER")));
}

#ifndef _WIN32
TEST_F(durable_test, a_link_or_a_second_name_is_never_taken_for_a_leftover) {
    write_bytes(file("USERS"), {7, 7});
    fs::create_symlink("USERS", file("LINK"));
    fs::create_hard_link(file("USERS"), file("SECOND"));
    for (const char* name : {"LINK", "SECOND"}) {
        errno = 0;
        EXPECT_EQ(remove_leftover(name), leftover::not_ours) << name;
        EXPECT_EQ(errno, EEXIST) << name;
    }
    EXPECT_EQ(read_folder(dir),
              (folder_contents{{"LINK", {7, 7}}, {"SECOND", {7, 7}}, {"USERS", {7, 7}}}));
}

TEST_F(durable_test, permissions_are_given_through_the_stream) {
    write_bytes(file("MODEL"), {1});
    const auto mode = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read;
    fs::permissions(file("MODEL"), mode);
    std::FILE* const fp = create_exclusively("NEW");
    ASSERT_NE(fp, nullptr);
    // Another file in its place by now: only the one held is changed.
    fs::rename(file("NEW"), file("MOVED"));
    write_bytes(file("NEW"), {2});
    const auto other = fs::status(file("NEW")).permissions();
    give_permissions_of(fp, "MODEL");
    std::fclose(fp);
    EXPECT_EQ(fs::status(file("MOVED")).permissions(), mode);
    EXPECT_EQ(fs::status(file("NEW")).permissions(), other);
}
#endif

// Only a file that another program holds is worth waiting for: one that may
// not be written is refused at once. (Root may write any file on POSIX.)
TEST_F(durable_test, only_a_file_another_program_holds_is_refused_as_held) {
    write_bytes(file("READ-ONLY"), {1});
    fs::permissions(file("READ-ONLY"), fs::perms::owner_read);
    std::FILE* const fp = std::fopen("READ-ONLY", "r+b");
    if (fp == nullptr) {
        EXPECT_FALSE(open_refused_as_held("READ-ONLY"));
    } else {
        std::fclose(fp);
    }
    fs::permissions(file("READ-ONLY"), fs::perms::owner_read | fs::perms::owner_write);
#ifdef _WIN32
    // As a running game holds its files: others may read them, nothing more.
    write_bytes(file("HELD"), {1});
    const HANDLE game = CreateFileW(L"HELD", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(game, INVALID_HANDLE_VALUE);
    EXPECT_EQ(std::fopen("HELD", "r+b"), nullptr);
    EXPECT_TRUE(open_refused_as_held("HELD"));
    CloseHandle(game);
#endif
}

#ifdef _WIN32
// file_error prints the reason from errno: each system error a file
// operation can meet must map to the C library's word for it.
TEST(windows_errors, map_to_the_c_librarys_reasons) {
    const struct {
        unsigned long error;
        int number;
    } table[] = {
        {ERROR_FILE_NOT_FOUND, ENOENT},
        {ERROR_PATH_NOT_FOUND, ENOENT},
        {ERROR_INVALID_NAME, ENOENT},
        {ERROR_FILE_EXISTS, EEXIST},
        {ERROR_ALREADY_EXISTS, EEXIST},
        {ERROR_ACCESS_DENIED, EACCES},
        {ERROR_SHARING_VIOLATION, EACCES},
        {ERROR_LOCK_VIOLATION, EACCES},
        {ERROR_DISK_FULL, ENOSPC},
        {ERROR_HANDLE_DISK_FULL, ENOSPC},
        {ERROR_WRITE_PROTECT, EROFS},
        {ERROR_NOT_SAME_DEVICE, EXDEV},
        {ERROR_CRC, EIO},
        {ERROR_GEN_FAILURE, EIO},
    };
    for (const auto& entry : table) {
        EXPECT_EQ(errno_for(entry.error), entry.number) << "system error " << entry.error;
    }
}
#endif

}  // namespace
