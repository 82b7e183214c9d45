#include "failing_close.h"

#include <limits.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

extern "C" int __real_close(int descriptor);

namespace {

// Plain storage, so that closes made while the process ends find it intact.
char armed_path[PATH_MAX] = {};
std::atomic<bool> armed{false};
std::atomic<int> failed{0};

bool Open_On_Armed_File(int descriptor) {
  char link[64];
  char target[PATH_MAX];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", descriptor);
  const ssize_t length = ::readlink(link, target, sizeof target - 1);
  if (length < 0)
    return false;
  target[length] = '\0';
  return std::strcmp(target, armed_path) == 0;
}

} // namespace

extern "C" int __wrap_close(int descriptor) {
  if (!armed || !Open_On_Armed_File(descriptor))
    return __real_close(descriptor);
  armed = false;
  ++failed;
  __real_close(descriptor);
  errno = EIO;
  return -1;
}

namespace failing_close {

void Arm(const std::string &path) {
  const std::string canonical =
      std::filesystem::weakly_canonical(std::filesystem::absolute(path))
          .string();
  std::snprintf(armed_path, sizeof armed_path, "%s", canonical.c_str());
  failed = 0;
  armed = true;
}

int Failed() { return failed; }

} // namespace failing_close
