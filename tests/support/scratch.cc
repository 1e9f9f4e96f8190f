/*
 * Reads and writes whole files as bytes, copies a folder to and from a map of names to bytes, and
 * makes an empty temporary directory per test. The fixtures' SetUp makes that directory and
 * TearDown removes it, with in_scratch_test also working inside it meanwhile.
 */
#include "tests/support/scratch.h"

#include <fstream>
#include <iterator>
#include <random>
#include <sstream>

namespace fs = std::filesystem;

void write_bytes(const fs::path& path, const bytes& content) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(content.data()),
              static_cast<std::streamsize>(content.size()));
    // On a failed write this records a fatal failure and returns from write_bytes only; the caller
    // carries on.
    ASSERT_TRUE(out.good()) << "cannot write " << path;
}

bytes read_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void fill_folder(const fs::path& folder, const folder_contents& contents) {
    for (const auto& [name, content] : contents) {
        // The map is sorted, so "saves/" comes before "saves/a" and the folder exists before its
        // files are written.
        if (!name.empty() && name.back() == '/') {
            fs::create_directory(folder / name.substr(0, name.size() - 1));
        } else {
            write_bytes(folder / name, content);
        }
    }
}

folder_contents read_folder(const fs::path& folder) {
    folder_contents contents;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (entry.is_directory()) {
            contents[name + "/"] = {};
        } else if (entry.is_fifo()) {
            contents[name + "|"] = {};
        } else if (entry.is_socket()) {
            contents[name + "="] = {};
        } else {
            contents[name] = read_bytes(entry.path());
        }
    }
    return contents;
}

fs::path make_scratch_directory() {
    // create_directory fails on a name that exists, so a name taken by
    // another test run is simply passed over.
    static std::mt19937_64 names{std::random_device{}()};
    for (;;) {
        std::ostringstream name;
        name << "qeld-test-" << std::hex << names();
        const fs::path dir = fs::temp_directory_path() / name.str();
        if (fs::create_directory(dir)) {
            return dir;
        }
    }
}

void scratch_test::SetUp() { dir = make_scratch_directory(); }

void scratch_test::TearDown() {
    std::error_code ignored;
    // Errors are ignored so a test's leftovers never fail its teardown.
    fs::remove_all(dir, ignored);
}

void in_scratch_test::SetUp() {
    scratch_test::SetUp();
    previous = fs::current_path();
    fs::current_path(dir);
}

void in_scratch_test::TearDown() {
    // The directory is left first, then removed, undoing SetUp's steps in reverse order.
    fs::current_path(previous);
    scratch_test::TearDown();
}
