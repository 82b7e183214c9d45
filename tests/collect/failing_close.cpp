/*
 * Wraps close via the linker's --wrap. Once Arm names a path, the next close of a descriptor open
 * on it really closes the descriptor, counts a failure and returns -1 with EIO. The trap then
 * disarms itself.
 */
#include "failing_close.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <string>

#include "tests/support/armed_file.h"

extern "C" int __real_close(int descriptor);

namespace {

constinit test_support::Armed_File armed;
std::atomic<int> failed{0};

} // namespace

extern "C" int __wrap_close(int descriptor) {
  if (!armed.Open_On(descriptor))
    return __real_close(descriptor);
  // Disarming comes first, so only one close fails per Arm.
  armed.Disarm();
  ++failed;
  __real_close(descriptor);
  errno = EIO;
  return -1;
}

namespace failing_close {

void Arm(const std::string &path) {
  failed = 0;
  armed.Arm(path);
}

int Failed() { return failed; }

} // namespace failing_close
