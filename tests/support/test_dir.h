// A fresh temporary directory per test, made the current directory for the test's duration.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace tovu::testing {

// Code under test can use relative paths, which land in this test's own directory. That directory
// is shared by all threads of the process.
class TempDirTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Saved before the assertion below can fail: GoogleTest runs TearDown even then, and it
        // needs a directory to return to.
        old_cwd_ = std::filesystem::current_path();
        std::string pattern = (std::filesystem::temp_directory_path() / "tovu-test-XXXXXX").string();
        // `mkdtemp` fills in the X's in place. A failure here is fatal, so the test body is
        // skipped.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        std::filesystem::current_path(dir_);
    }
    void TearDown() override {
        std::filesystem::current_path(old_cwd_);
        // Files that cannot be removed are left behind without an exception.
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }

    const std::filesystem::path& dir() const { return dir_; }

    static void write_file(const std::filesystem::path& path, const std::string& bytes) {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << bytes;
        ASSERT_TRUE(out.good()) << path;
    }
    static std::string read_file(const std::filesystem::path& path) {
        std::ifstream in(path, std::ios::binary);
        // A file that cannot be opened reads as an empty string, the same as an empty file.
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

private:
    std::filesystem::path old_cwd_;
    std::filesystem::path dir_;
};

}  // namespace tovu::testing
