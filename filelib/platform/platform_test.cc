// The calls each system makes its own way, tried on the system the tests run
// on: natively, and as Windows programs under Wine.
#include "filelib/platform/platform.h"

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

using platform_test = in_scratch_test;

TEST_F(platform_test, a_written_file_is_synced) {
    std::FILE* const fp = std::fopen("DATA", "wb");
    ASSERT_NE(fp, nullptr);
    EXPECT_EQ(std::fwrite("\1\0\1\3\1\1", 6, 1, fp), 1u);
    EXPECT_EQ(std::fflush(fp), 0);
    EXPECT_EQ(sync_to_device(fp), std::nullopt);
    EXPECT_EQ(std::fclose(fp), 0);
    EXPECT_EQ(read_bytes(file("DATA")), (bytes{1, 0, 1, 3, 1, 1}));
}

#ifndef _WIN32
TEST_F(platform_test, a_device_that_holds_nothing_needs_no_sync) {
    std::FILE* const fp = std::fopen("/dev/null", "wb");
    ASSERT_NE(fp, nullptr);
    EXPECT_EQ(sync_to_device(fp), std::nullopt);
    std::fclose(fp);
}
#endif

TEST_F(platform_test, an_exclusive_create_never_takes_a_name_in_use) {
    failure why;
    std::FILE* const fp = create_exclusively("NEW", why);
    ASSERT_NE(fp, nullptr) << std::strerror(why.system_error);
    EXPECT_EQ(std::fwrite("\7", 1, 1, fp), 1u);
    EXPECT_EQ(std::fclose(fp), 0);
    EXPECT_EQ(read_bytes(file("NEW")), (bytes{7}));

    EXPECT_EQ(create_exclusively("NEW", why), nullptr);
    EXPECT_EQ(why.system_error, EEXIST);
    EXPECT_EQ(read_bytes(file("NEW")), (bytes{7}));
}

// Made by the test's own system: a Windows program under Wine sees the Linux
// link as the file it points at, so this runs natively only.
#ifndef _WIN32
TEST_F(platform_test, an_exclusive_create_never_follows_a_link) {
    fs::create_symlink("TARGET", file("LINK"));
    failure why;
    EXPECT_EQ(create_exclusively("LINK", why), nullptr);
    EXPECT_EQ(why.system_error, EEXIST);
    EXPECT_FALSE(fs::exists(file("TARGET")));
}
#endif

TEST_F(platform_test, a_replacement_takes_the_old_files_place_while_held) {
    write_bytes(file("OLD"), {9, 9, 9, 9, 9, 9, 9, 9});
    for (const char* old : {"OLD", "ABSENT"}) {
        failure why;
        std::FILE* const fp = create_exclusively("NEW", why);
        ASSERT_NE(fp, nullptr) << std::strerror(why.system_error);
        EXPECT_EQ(std::fwrite("\1\2\3", 3, 1, fp), 1u);
        EXPECT_EQ(std::fflush(fp), 0);
        replaced_lock lock;
        EXPECT_EQ(try_lock_replaced(old, lock).result, outcome::done) << old;
        EXPECT_EQ(try_move_over("NEW", old).result, outcome::done) << old;
        EXPECT_EQ(make_rename_durable(fp, old), std::nullopt) << old;
        release_lock(lock);
        EXPECT_EQ(std::fclose(fp), 0);
        EXPECT_EQ(read_bytes(file(old)), (bytes{1, 2, 3})) << old;
        EXPECT_FALSE(fs::exists(file("NEW"))) << old;
    }

    const attempt_result moved = try_move_over("GONE", "ABSENT");
    EXPECT_EQ(moved.result, outcome::failed);
    EXPECT_EQ(moved.why.system_error, ENOENT);
    EXPECT_EQ(read_bytes(file("ABSENT")), (bytes{1, 2, 3}));
}

// Each thing that can lie under a new file's name, and what a run that finds
// it there may do with it.
TEST_F(platform_test, only_a_leftover_that_no_run_holds_is_removed) {
    write_bytes(file("LEFT"), {1, 0, 1});
    failure why;
    EXPECT_EQ(remove_leftover("LEFT", why), leftover::removed);
    EXPECT_FALSE(fs::exists(file("LEFT")));
    EXPECT_EQ(remove_leftover("LEFT", why), leftover::gone);

    std::FILE* const held = create_exclusively("HELD", why);
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(remove_leftover("HELD", why), leftover::in_use);
    EXPECT_TRUE(fs::exists(file("HELD")));
    std::fclose(held);
    EXPECT_EQ(remove_leftover("HELD", why), leftover::removed);

    fs::create_directory(file("FOLDER"));
    why = failure{};
    EXPECT_EQ(remove_leftover("FOLDER", why), leftover::not_ours);
    EXPECT_EQ(why.system_error, EEXIST);
    EXPECT_TRUE(fs::is_directory(file("FOLDER")));
}

#ifndef _WIN32
TEST_F(platform_test, a_link_or_a_second_name_is_never_taken_for_a_leftover) {
    write_bytes(file("USERS"), {7, 7});
    fs::create_symlink("USERS", file("LINK"));
    fs::create_hard_link(file("USERS"), file("SECOND"));
    for (const char* name : {"LINK", "SECOND"}) {
        failure why;
        EXPECT_EQ(remove_leftover(name, why), leftover::not_ours) << name;
        EXPECT_EQ(why.system_error, EEXIST) << name;
    }
    EXPECT_EQ(read_folder(dir),
              (folder_contents{{"LINK", {7, 7}}, {"SECOND", {7, 7}}, {"USERS", {7, 7}}}));
}

TEST_F(platform_test, permissions_are_given_through_the_stream) {
    write_bytes(file("MODEL"), {1});
    const auto mode = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read;
    fs::permissions(file("MODEL"), mode);
    failure why;
    std::FILE* const fp = create_exclusively("NEW", why);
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
TEST_F(platform_test, only_a_file_another_program_holds_is_refused_as_held) {
    write_bytes(file("READ-ONLY"), {1});
    fs::permissions(file("READ-ONLY"), fs::perms::owner_read);
    std::FILE* fp = nullptr;
    const attempt_result read_only = try_open("READ-ONLY", "r+b", fp);
    if (fp == nullptr) {
        EXPECT_EQ(read_only.result, outcome::failed);
        EXPECT_EQ(read_only.why.system_error, EACCES);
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
    EXPECT_EQ(try_open("HELD", "r+b", fp).result, outcome::held);
    EXPECT_EQ(fp, nullptr);
    CloseHandle(game);
#endif
}

#ifdef _WIN32
// A report gives the C library's reason: each system error a file operation
// can meet must map to the C library's word for it.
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
