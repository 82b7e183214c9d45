#include "common/write_all.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace {

// Waits until the descriptor can take more; 0, or the error number of a
// wait that failed. A descriptor in error counts as ready: the next write
// says what went wrong.
int wait_writable(int fd) {
  pollfd ready{fd, POLLOUT, 0};
  while (::poll(&ready, 1, -1) == -1)
    if (errno != EINTR)
      return errno;
  return 0;
}

} // namespace

int Write_All(int fd, const void *data, std::size_t count,
              std::size_t largest_call) {
  const char *next = static_cast<const char *>(data);
  while (count > 0) {
    const ssize_t written = ::write(fd, next, std::min(count, largest_call));
    if (written < 0 && errno == EINTR)
      continue;
    if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (const int error = wait_writable(fd))
        return error;
      continue;
    }
    if (written < 0)
      return errno;
    if (written == 0)
      return EIO;
    next += written;
    count -= std::size_t(written);
  }
  return 0;
}
