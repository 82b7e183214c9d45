#include "common/standard_descriptors.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace Standard_Descriptors {

namespace {

constexpr int Last_Standard = 2;

bool is_open(int descriptor) {
  return ::fcntl(descriptor, F_GETFD) != -1 || errno != EBADF;
}

// "/dev/null" for reading only: it reads as an ended input and refuses
// writes. Like the standard descriptors it stands for, it is not closed on
// exec.
int stand_in() { return ::open("/dev/null", O_RDONLY); }

} // namespace

bool Keep_Open() noexcept {
  for (int descriptor = 0; descriptor <= Last_Standard; ++descriptor)
    // Every number below this one is open: a new descriptor takes this one.
    if (!is_open(descriptor) && stand_in() != descriptor)
      return false;
  return true;
}

} // namespace Standard_Descriptors
