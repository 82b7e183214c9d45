/*
 * Closes an owned descriptor at most once, marking it -1 before calling close.
 */
#include "collect/host_files.h"

#include <unistd.h>

namespace Host_Files {

bool Descriptor::Close() {
  if (fd_ < 0)
    return true;
  const int fd = fd_;
  fd_ = -1;
  return ::close(fd) == 0;
}

} // namespace Host_Files
