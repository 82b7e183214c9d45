/*
 * Wraps fstat: the real call runs first, then the armed file is taken from the environment on the
 * first status, and a successful status of a descriptor open on that file gains Overstated_By
 * bytes and is counted. Overstated_Status arms the same shared slot for one file within a test and
 * disarms it when destroyed.
 */
#include "overstated_size.h"

#include <sys/stat.h>

#include <atomic>
#include <cstdlib>

#include "armed_file.h"

extern "C" int __real_fstat(int descriptor, struct stat *status);

namespace {

constinit test_support::Armed_File armed;
std::atomic<int> given{0};

// A built program is armed once, at its first status, by its environment.
void Arm_From_Environment() {
  // A function-local static runs its initializer once, even across threads, so the environment is
  // read at most once.
  static const bool checked = [] {
    if (const char *named = std::getenv(overstated_size::Variable))
      armed.Arm(named);
    return true;
  }();
  (void)checked;
}

} // namespace

extern "C" int __wrap_fstat(int descriptor, struct stat *status) {
  const int result = __real_fstat(descriptor, status);
  Arm_From_Environment();
  if (result == 0 && armed.Open_On(descriptor)) {
    status->st_size += overstated_size::Overstated_By;
    ++given;
  }
  return result;
}

namespace overstated_size {

Overstated_Status::Overstated_Status(const std::string &path) {
  // The count restarts so that Given reports only the statuses overstated for this object.
  given = 0;
  armed.Arm(path);
}

Overstated_Status::~Overstated_Status() { armed.Disarm(); }

int Overstated_Status::Given() const { return given; }

} // namespace overstated_size
