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

// A descriptor that reads as an ended input and refuses writes; -1 when
// none could be made. Like the standard descriptors it stands for, it is
// not closed on exec.
int stand_in() {
  const int null = ::open("/dev/null", O_RDONLY);
  if (null != -1)
    return null;
  int ends[2];
  if (::pipe(ends) != 0)
    return -1;
  ::close(ends[1]);
  return ends[0];
}

} // namespace

bool Keep_Open() noexcept {
  bool all_open = true;
  for (int descriptor = 0; descriptor <= Last_Standard; ++descriptor) {
    if (is_open(descriptor))
      continue;
    // Every number below this one is open, so a new descriptor takes this
    // one; it is moved there should that ever not hold.
    const int made = stand_in();
    if (made == -1) {
      all_open = false;
      continue;
    }
    if (made != descriptor) {
      if (::dup2(made, descriptor) == -1)
        all_open = false;
      ::close(made);
    }
  }
  return all_open;
}

} // namespace Standard_Descriptors
