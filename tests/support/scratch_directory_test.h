#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

namespace nimbrel::test {

// A fixture with an empty directory of its own for files, removed after the test. The name holds
// the test's name and the process id, so tests and builds running side by side never share one.
class ScratchDirectoryTest : public ::testing::Test {
  protected:
    void SetUp() override {
        const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
        directory = std::filesystem::temp_directory_path() /
                    ("nimbrel_" + std::string(info->test_suite_name()) + "_" + info->name() + "_" +
                     std::to_string(::getpid()));
        std::filesystem::remove_all(directory);
        std::filesystem::create_directories(directory);
    }
    void TearDown() override { std::filesystem::remove_all(directory); }

    std::string PathOf(const std::string& name) const { return (directory / name).string(); }

    std::filesystem::path directory;
};

}  // namespace nimbrel::test
