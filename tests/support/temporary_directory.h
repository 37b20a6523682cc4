// SPDX-License-Identifier: GPL-3.0-or-later
// Each test in a fresh temporary directory of its own, as the game reads and
// writes its files in the current one; the directory goes when the test ends.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "support/file_contents.h"

class InTemporaryDirectory : public ::testing::Test {
protected:
    void SetUp() override {
        previous_ = std::filesystem::current_path();
        std::string path = (std::filesystem::temp_directory_path() / "velkards-XXXXXX").string();
        ASSERT_TRUE(mkdtemp(path.data()));
        dir_ = path;
        std::filesystem::current_path(dir_);
    }
    void TearDown() override {
        std::filesystem::current_path(previous_);
        std::filesystem::remove_all(dir_);
    }

    static std::string read(const std::filesystem::path& path) { return readFile(path); }

private:
    std::filesystem::path previous_;
    std::filesystem::path dir_;
};
