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

} // namespace

void Keep_Open() noexcept {
  // Every number below this one is open, so "/dev/null" takes this one. It
  // reads as an ended input and refuses writes; like the standard
  // descriptor it stands for, it is not closed on exec.
  for (int descriptor = 0; descriptor <= Last_Standard; ++descriptor)
    if (!is_open(descriptor))
      ::open("/dev/null", O_RDONLY);
}

} // namespace Standard_Descriptors
