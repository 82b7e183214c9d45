// The file a linker-wrap seam of the tests is armed for, and whether a
// descriptor is open on it (the system's name for the descriptor's file, as
// /proc/self/fd shows it). Constant-initialized plain storage, so that calls
// made while the process ends find it intact.
#pragma once

#include <limits.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

namespace test_support {

class Armed_File {
public:
  // Armed for the file at path, which may not exist yet.
  void Arm(const std::string &path) {
    const std::string canonical =
        std::filesystem::weakly_canonical(std::filesystem::absolute(path))
            .string();
    std::snprintf(path_, sizeof path_, "%s", canonical.c_str());
    armed_ = true;
  }
  void Disarm() { armed_ = false; }

  // Armed, and the descriptor is open on the file.
  bool Open_On(int descriptor) const {
    if (!armed_)
      return false;
    char link[64];
    char target[PATH_MAX];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", descriptor);
    const ssize_t length = ::readlink(link, target, sizeof target - 1);
    if (length < 0)
      return false;
    target[length] = '\0';
    return std::strcmp(target, path_) == 0;
  }

private:
  char path_[PATH_MAX] = {};
  std::atomic<bool> armed_{false};
};

} // namespace test_support
