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
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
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

// A stream on each kind of file that a save meets: one that holds bytes, a
// device, which is written as it is, and a pipe, which keeps nothing.
std::FILE* open_file_of_six_bytes() {
    write_bytes("DATA", {1, 0, 1, 3, 1, 1});
    return std::fopen("DATA", "rb");
}

std::FILE* open_null_device() {
#ifdef _WIN32
    return std::fopen("NUL", "wb");
#else
    return std::fopen("/dev/null", "wb");
#endif
}

// Its write end, the read end closed: what the query sees is the same.
std::FILE* open_pipe() {
    int ends[2] = {-1, -1};
#ifdef _WIN32
    if (_pipe(ends, 64, _O_BINARY) != 0) {
        return nullptr;
    }
    _close(ends[0]);
    return _fdopen(ends[1], "wb");
#else
    if (::pipe(ends) != 0) {
        return nullptr;
    }
    ::close(ends[0]);
    return ::fdopen(ends[1], "wb");
#endif
}

#ifndef _WIN32
// Opened for reading and writing, as a save opens it: an open for one of
// the two would wait for a program at the other end.
std::FILE* open_named_pipe() {
    return ::mkfifo("FIFO", 0600) == 0 ? std::fopen("FIFO", "r+b") : nullptr;
}

std::FILE* open_socket() {
    int ends[2] = {-1, -1};
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, ends) != 0) {
        return nullptr;
    }
    ::close(ends[1]);
    return ::fdopen(ends[0], "r+b");
}
#endif

TEST_F(platform_test, the_query_tells_a_file_from_a_device_and_a_pipe) {
    struct kind_case {
        const char* name;
        std::FILE* (*open)();
        bool regular;
        bool pipe;
        std::uintmax_t size;
    };
    const kind_case cases[] = {
        {"a file", open_file_of_six_bytes, true, false, 6},
        {"the null device", open_null_device, false, false, 0},
        {"a pipe", open_pipe, false, true, 0},
#ifndef _WIN32
        {"a named pipe", open_named_pipe, false, true, 0},
        {"a socket", open_socket, false, true, 0},
#endif
    };
    for (const kind_case& c : cases) {
        std::FILE* const fp = c.open();
        ASSERT_NE(fp, nullptr) << c.name << ": " << std::strerror(errno);
        open_file_status found;
        EXPECT_EQ(query_open_file(fp, found), std::nullopt) << c.name;
        EXPECT_EQ(found.regular, c.regular) << c.name;
        EXPECT_EQ(found.pipe, c.pipe) << c.name;
        EXPECT_EQ(found.size, c.size) << c.name;
        std::fclose(fp);
    }
}

TEST_F(platform_test, an_exclusive_create_never_takes_a_name_in_use) {
    std::FILE* fp = nullptr;
    failure why = create_exclusively("NEW", fp).why;
    ASSERT_NE(fp, nullptr) << std::strerror(why.system_error);
    EXPECT_EQ(std::fwrite("\7", 1, 1, fp), 1u);
    EXPECT_EQ(std::fclose(fp), 0);
    EXPECT_EQ(read_bytes(file("NEW")), (bytes{7}));

    why = create_exclusively("NEW", fp).why;
    EXPECT_EQ(fp, nullptr);
    EXPECT_EQ(why.system_error, EEXIST);
    EXPECT_EQ(read_bytes(file("NEW")), (bytes{7}));
}

// Made by the test's own system: a Windows program under Wine sees the Linux
// link as the file it points at, so this runs natively only.
#ifndef _WIN32
TEST_F(platform_test, an_exclusive_create_never_follows_a_link) {
    fs::create_symlink("TARGET", file("LINK"));
    std::FILE* fp = nullptr;
    const failure why = create_exclusively("LINK", fp).why;
    EXPECT_EQ(fp, nullptr);
    EXPECT_EQ(why.system_error, EEXIST);
    EXPECT_FALSE(fs::exists(file("TARGET")));
}
#endif

TEST_F(platform_test, a_replacement_takes_the_old_files_place_while_held) {
    write_bytes(file("OLD"), {9, 9, 9, 9, 9, 9, 9, 9});
    for (const char* old : {"OLD", "ABSENT"}) {
        std::FILE* fp = nullptr;
        const failure why = create_exclusively("NEW", fp).why;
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
    // Removed: done; nothing there (any more): again, the name may be tried
    // again; a running save's: held; something else: failed with EEXIST.
    write_bytes(file("LEFT"), {1, 0, 1});
    EXPECT_EQ(remove_leftover("LEFT").result, outcome::done);
    EXPECT_FALSE(fs::exists(file("LEFT")));
    EXPECT_EQ(remove_leftover("LEFT").result, outcome::again);

    std::FILE* held = nullptr;
    create_exclusively("HELD", held);
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(remove_leftover("HELD").result, outcome::held);
    EXPECT_TRUE(fs::exists(file("HELD")));
    std::fclose(held);
    EXPECT_EQ(remove_leftover("HELD").result, outcome::done);

    fs::create_directory(file("FOLDER"));
    const attempt_result folder = remove_leftover("FOLDER");
    EXPECT_EQ(folder.result, outcome::failed);
    EXPECT_EQ(folder.why.system_error, EEXIST);
    EXPECT_TRUE(fs::is_directory(file("FOLDER")));
}

#ifndef _WIN32
TEST_F(platform_test, a_link_or_a_second_name_is_never_taken_for_a_leftover) {
    write_bytes(file("USERS"), {7, 7});
    fs::create_symlink("USERS", file("LINK"));
    fs::create_hard_link(file("USERS"), file("SECOND"));
    for (const char* name : {"LINK", "SECOND"}) {
        const attempt_result found = remove_leftover(name);
        EXPECT_EQ(found.result, outcome::failed) << name;
        EXPECT_EQ(found.why.system_error, EEXIST) << name;
    }
    EXPECT_EQ(read_folder(dir),
              (folder_contents{{"LINK", {7, 7}}, {"SECOND", {7, 7}}, {"USERS", {7, 7}}}));
}

TEST_F(platform_test, permissions_are_given_through_the_stream) {
    write_bytes(file("MODEL"), {1});
    const auto mode = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read;
    fs::permissions(file("MODEL"), mode);
    std::FILE* fp = nullptr;
    create_exclusively("NEW", fp);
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
