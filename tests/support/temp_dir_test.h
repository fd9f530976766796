// A GoogleTest fixture that runs each test in a fresh scratch directory as the current directory.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "scratch_dir.h"

namespace tovu::testing {

// The current directory belongs to the whole process, so tests using this fixture must not run at
// the same time in threads of one process.
class TempDirTest : public ::testing::Test {
protected:
    void SetUp() override {
        old_cwd_ = std::filesystem::current_path();
        scratch_ = std::make_unique<ScratchDir>();
        std::filesystem::current_path(scratch_->path());
    }
    void TearDown() override {
        // Leaves the directory before it is removed, since Windows does not delete a current
        // directory.
        std::filesystem::current_path(old_cwd_);
        scratch_.reset();
    }

    const std::filesystem::path& dir() const { return scratch_->path(); }

    static void write_file(const std::filesystem::path& path, const std::string& bytes) {
        // The qualified name is needed: a plain `write_file` would find this member and call
        // itself.
        ASSERT_TRUE(testing::write_file(path, bytes)) << path;
    }
    static std::string read_file(const std::filesystem::path& path) { return testing::read_file(path); }

private:
    std::filesystem::path old_cwd_;
    std::unique_ptr<ScratchDir> scratch_;
};

}  // namespace tovu::testing
