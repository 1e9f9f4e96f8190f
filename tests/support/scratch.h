// Support for tests that work on real files: a scratch directory per test and
// whole-file reads and writes. Portable: the unit tests also run as Windows
// programs.
#ifndef TESTS_SUPPORT_SCRATCH_H
#define TESTS_SUPPORT_SCRATCH_H

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

using bytes = std::vector<std::uint8_t>;

void write_bytes(const std::filesystem::path& path, const bytes& content);
bytes read_bytes(const std::filesystem::path& path);

// What a folder holds, by name: each file's bytes, and each folder in it as
// its name with a slash appended, without bytes. A named pipe or a socket,
// whose bytes are nobody's to read, is shown as ls -F shows it, its name with
// '|' or '=' appended, without bytes: a read of a pipe would wait for a
// writer.
using folder_contents = std::map<std::string, bytes>;
void fill_folder(const std::filesystem::path& folder, const folder_contents& contents);
folder_contents read_folder(const std::filesystem::path& folder);

// The exit status of a process that a failed file operation ended with
// exit(-1), as its parent sees it: POSIX keeps the low eight bits, Windows
// the whole value.
#ifdef _WIN32
constexpr int fatal_exit_status = -1;
#else
constexpr int fatal_exit_status = 255;
#endif

// Makes a new, empty directory under the system's temporary directory.
std::filesystem::path make_scratch_directory();

// Gives each test an empty directory of its own, removed afterwards.
//
// On Windows a death test's statement runs in a new process, which sets the
// test up afresh, in a scratch directory of its own, and runs it up to the
// statement. So a death test makes the files its statement needs within the
// test, and cannot look at what the statement did to them.
class scratch_test : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    std::filesystem::path file(const std::string& name) const { return dir / name; }

    std::filesystem::path dir;
};

// A scratch directory that is also the working directory during the test,
// as the game directory is for the tools.
class in_scratch_test : public scratch_test {
protected:
    void SetUp() override;
    void TearDown() override;

private:
    std::filesystem::path previous;
};

#endif
