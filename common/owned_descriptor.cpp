#include "common/owned_descriptor.h"

#include <unistd.h>

// Clears fd_ before closing, so repeated calls never close twice.
bool Owned_Descriptor::Close() noexcept {
  if (fd_ < 0)
    return true;
  const int fd = std::exchange(fd_, -1);
  return ::close(fd) == 0;
}
