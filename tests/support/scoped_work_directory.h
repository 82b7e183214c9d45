// A working directory of its own for a test, and a change of the working
// directory for one scope.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>

namespace test_support {

// A new empty directory that is the working directory while the object
// lives; the previous one comes back and the directory goes afterwards.
class Scoped_Work_Directory {
public:
  Scoped_Work_Directory() {
    previous_ = std::filesystem::current_path();
    std::string pattern =
        (std::filesystem::temp_directory_path() / "orvo_test_XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr)
      throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
    std::filesystem::current_path(path_);
  }
  ~Scoped_Work_Directory() {
    std::error_code ignored;
    std::filesystem::current_path(previous_, ignored);
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(path_, ignored);
  }
  Scoped_Work_Directory(const Scoped_Work_Directory &) = delete;
  Scoped_Work_Directory &operator=(const Scoped_Work_Directory &) = delete;
  const std::filesystem::path &path() const { return path_; }

private:
  std::filesystem::path previous_;
  std::filesystem::path path_;
};

// Runs code with the current directory changed, restoring it afterwards.
class Directory_Change {
public:
  explicit Directory_Change(const std::string &to)
      : from_(std::filesystem::current_path()) {
    std::filesystem::current_path(to);
  }
  ~Directory_Change() {
    std::error_code ignored;
    std::filesystem::current_path(from_, ignored);
  }
  Directory_Change(const Directory_Change &) = delete;
  Directory_Change &operator=(const Directory_Change &) = delete;

private:
  std::filesystem::path from_;
};

} // namespace test_support
