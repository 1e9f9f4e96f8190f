// The calls each system makes its own way, tried on the system the tests run
// on: natively, and as Windows programs under Wine.
#include "filelib/durable.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "tests/support/scratch.h"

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

TEST_F(durable_test, a_replacement_takes_the_old_files_place) {
    write_bytes(file("NEW"), {1, 2, 3});
    write_bytes(file("OLD"), {9, 9, 9, 9, 9, 9, 9, 9});
    EXPECT_TRUE(replace_durably("NEW", "OLD")) << std::strerror(errno);
    EXPECT_EQ(read_bytes(file("OLD")), (bytes{1, 2, 3}));
    EXPECT_FALSE(fs::exists(file("NEW")));

    EXPECT_TRUE(replace_durably("OLD", "ABSENT")) << std::strerror(errno);
    EXPECT_EQ(read_bytes(file("ABSENT")), (bytes{1, 2, 3}));

    errno = 0;
    EXPECT_FALSE(replace_durably("GONE", "ABSENT"));
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(read_bytes(file("ABSENT")), (bytes{1, 2, 3}));
}

}  // namespace
