// Fixture of the library-file tests: a scratch directory of library files.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace lib_mgt_test {

class Library_Files : public testing::Test {
protected:
  void SetUp() override {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "adalib.XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
  }
  void TearDown() override {
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }

  // Absolute path of a name inside the scratch directory.
  std::string at(const std::string &relative) const {
    return root_ + "/" + relative;
  }

  // Writes dir/ada.lib (creating dir) and answers the directory's path.
  std::string library(const std::string &dir,
                      const std::string &content) const {
    std::filesystem::create_directories(at(dir));
    std::ofstream(at(dir) + "/ada.lib", std::ios::binary) << content;
    return at(dir);
  }

  static std::string read(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

private:
  std::string root_;
};

// Standard output written while code runs.
template <typename Code> std::string stdout_of(Code code) {
  testing::internal::CaptureStdout();
  code();
  return testing::internal::GetCapturedStdout();
}

} // namespace lib_mgt_test
