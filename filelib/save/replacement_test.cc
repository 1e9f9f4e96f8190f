/*
 * Tests the save that writes a new file beside the old one and renames it over at close_file,
 * working inside the fixture's scratch folder dir. A test makes a record with stat_file, begins
 * the save with open_replacement, writes through write_new, and checks the folder after
 * close_file. A failure ends the run with fatal_exit_status and a two-line report: the failing
 * step, then the system's reason, each after a file name.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

#include "filelib/filelib.h"
#include "tests/support/scratch.h"

namespace {

namespace fs = std::filesystem;

using ::testing::Eq;
using ::testing::ExitedWithCode;

using replacement_test = in_scratch_test;

// The new file is the old name plus this suffix, so CFG's is CFG.tool-new, the name the leftover
// test plants.
constexpr const char* suffix = ".tool-new";

void write_new(file_record& record, const bytes& content) {
    write_to_file(record, content.data(), static_cast<std::int32_t>(content.size()));
}

TEST_F(replacement_test, the_old_file_stays_until_the_new_one_is_whole) {
    const bytes old = {9, 9, 9, 9, 9, 9, 9, 9};
    write_bytes(file("CFG"), old);
    auto record = stat_file("CFG");
    open_replacement(*record, suffix);
    write_new(*record, {1, 2, 3});
    // Checked before close_file: the three bytes went to CFG.tool-new, so CFG still holds all
    // eight old ones.
    EXPECT_EQ(read_bytes(file("CFG")), old);
    close_file(std::move(record));
    // Only CFG is left: the new file was renamed over it, and the old bytes are gone whole, not
    // merely shortened.
    EXPECT_EQ(read_folder(dir), (folder_contents{{"CFG", {1, 2, 3}}}));
}

TEST_F(replacement_test, a_new_file_appears_only_when_closed) {
    auto record = stat_file("CFG");
    open_replacement(*record, suffix);
    write_new(*record, {4, 5});
    // With no old file, nothing is under the name until close_file renames the new one into place.
    EXPECT_FALSE(fs::exists(file("CFG")));
    close_file(std::move(record));
    EXPECT_EQ(read_folder(dir), (folder_contents{{"CFG", {4, 5}}}));
}

TEST_F(replacement_test, a_stream_open_on_the_record_is_closed_first) {
    write_bytes(file("CFG"), {9, 9});
    auto record = stat_file("CFG");
    // The r+b stream is let go of by open_replacement, so the one-byte write lands in the new file
    // and CFG shrinks from two bytes to one.
    open_file(*record, "r+b");
    open_replacement(*record, suffix);
    write_new(*record, {1});
    close_file(std::move(record));
    EXPECT_EQ(read_folder(dir), (folder_contents{{"CFG", {1}}}));
}

TEST_F(replacement_test, what_a_run_cut_short_left_is_cleared_away) {
    write_bytes(file("CFG.tool-new"), {6, 6, 6});
    // A leftover that no running save holds is removed without the record ever being opened.
    discard_replacement(*stat_file("CFG"), suffix);
    EXPECT_EQ(read_folder(dir), folder_contents{});

    write_bytes(file("CFG.tool-new"), {6, 6, 6});
    auto record = stat_file("CFG");
    // Planted again: open_replacement's exclusive create meets it, clears it away and tries once
    // more.
    open_replacement(*record, suffix);
    write_new(*record, {1});
    close_file(std::move(record));
    EXPECT_EQ(read_folder(dir), (folder_contents{{"CFG", {1}}}));
}

// Links made by the test's own system, which Windows programs under Wine see
// as the files they point at: these run natively only.
#ifndef _WIN32
TEST_F(replacement_test, a_link_stays_and_leads_to_the_new_file) {
    fs::create_directory(file("real"));
    write_bytes(file("real/CFG"), {9});
    fs::create_symlink("real/CFG", file("CFG"));
    // A link to a file that does not exist: the new file is made at its target, real/ABSENT.
    fs::create_symlink("real/ABSENT", file("NEW"));
    for (const char* name : {"CFG", "NEW"}) {
        auto record = stat_file(name);
        open_replacement(*record, suffix);
        write_new(*record, {1, 2});
        close_file(std::move(record));
        EXPECT_TRUE(fs::is_symlink(file(name))) << name;
    }
    // Both targets were written through their links, and neither link was replaced by a plain
    // file.
    EXPECT_EQ(read_folder(file("real")), (folder_contents{{"ABSENT", {1, 2}}, {"CFG", {1, 2}}}));
}

TEST_F(replacement_test, the_new_file_keeps_the_old_ones_permissions) {
    write_bytes(file("CFG"), {9});
    // Owner read and write, group read: 0640, which the new file must carry over from the old.
    const auto mode = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read;
    fs::permissions(file("CFG"), mode);
    auto record = stat_file("CFG");
    open_replacement(*record, suffix);
    write_new(*record, {1});
    close_file(std::move(record));
    EXPECT_EQ(fs::status(file("CFG")).permissions(), mode);
}

// Links that never lead to a file: nothing is made beside them, and the
// report gives the system's word for it.
TEST_F(replacement_test, links_that_lead_on_and_on_are_refused) {
    fs::create_symlink("CIRCLE-2", file("CIRCLE-1"));
    fs::create_symlink("CIRCLE-1", file("CIRCLE-2"));
    fs::create_symlink("SELF", file("SELF"));
    // Fifty links in a row, more than the forty that followed_links follows, so the path it stops
    // at is still a link.
    for (int link = 0; link < 50; ++link) {
        fs::create_symlink("CHAIN-" + std::to_string(link + 1),
                           file("CHAIN-" + std::to_string(link)));
    }
    for (const std::string name : {"CIRCLE-1", "SELF", "CHAIN-0"}) {
        // The report names the link as given, then the system's words for ELOOP.
        EXPECT_EXIT(
            open_replacement(*stat_file(name), suffix), ExitedWithCode(fatal_exit_status),
            Eq(name + ": Could not open file\n" + name + ": " + std::strerror(ELOOP) + "\n"));
    }
    // Links that lead nowhere cannot be read as files: their names are what
    // is looked at.
    for (const auto& entry : fs::directory_iterator(dir)) {
        // Every entry left is one of the links made above, so no new file was created beside any
        // of them.
        EXPECT_TRUE(fs::is_symlink(entry.symlink_status())) << entry.path();
    }
}
#endif

void replace_in_a_missing_folder() {
    auto record = stat_file("missing/CFG");
    open_replacement(*record, suffix);
}

// The new file is complete, but it cannot take the place of a folder.
void replace_a_folder() {
    // CFG is a folder with something inside, so the rename at close_file cannot put a file in its
    // place.
    fs::create_directories("CFG/inside");
    auto record = stat_file("CFG");
    open_replacement(*record, suffix);
    write_new(*record, {1});
    close_file(std::move(record));
}

TEST_F(replacement_test, failures_are_reported_and_leave_nothing_behind) {
    // The new file's name is the one reported, as creating it in the absent folder is what fails.
    EXPECT_EXIT(replace_in_a_missing_folder(), ExitedWithCode(fatal_exit_status),
                Eq("missing/CFG.tool-new: Could not open file\n"
                   "missing/CFG.tool-new: No such file or directory\n"));
#ifdef _WIN32
    const std::string folder_reason = "Permission denied";
#else
    const std::string folder_reason = "Is a directory";
#endif
    // The failed rename surfaces as close_file's report, and its reason differs between systems.
    EXPECT_EXIT(replace_a_folder(), ExitedWithCode(fatal_exit_status),
                Eq("CFG: Cannot close file\nCFG: " + folder_reason + "\n"));
#ifndef _WIN32  // a Windows death test runs in a scratch folder of its own
    // Only the folder remains: the new file is removed when the rename did not happen.
    EXPECT_EQ(read_folder(dir), (folder_contents{{"CFG/", {}}}));
#endif
}

}  // namespace
