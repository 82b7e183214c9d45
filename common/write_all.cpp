/*
 * Loops write calls until every byte is out, retrying after EINTR and, on a non-blocking
 * descriptor, waiting in poll for POLLOUT instead of spinning.
 */
#include "common/write_all.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

bool Would_Block(int error) { return error == EAGAIN || error == EWOULDBLOCK; }

int Wait_Ready(int fd, short events) {
  pollfd ready{fd, events, 0};
  while (::poll(&ready, 1, -1) == -1)
    if (errno != EINTR)
      return errno;
  return 0;
}

int Write_All(int fd, const void *data, std::size_t count,
              std::size_t largest_call) {
  const char *next = static_cast<const char *>(data);
  while (count > 0) {
    // largest_call caps each call; the default, the largest size_t, lets one call try the whole
    // remainder.
    const ssize_t written = ::write(fd, next, std::min(count, largest_call));
    if (written < 0 && errno == EINTR)
      continue;
    if (written < 0 && Would_Block(errno)) {
      if (const int error = Wait_Ready(fd, POLLOUT))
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
