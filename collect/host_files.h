// Host files of the data collectors: an owned descriptor, and a write that
// either writes everything or says why not.
#pragma once

#include <cstddef>

namespace Host_Files {

// A descriptor closed when the object goes; -1 when there is none.
class Descriptor {
public:
  explicit Descriptor(int fd = -1) : fd_(fd) {}
  Descriptor(const Descriptor &) = delete;
  Descriptor &operator=(const Descriptor &) = delete;
  ~Descriptor() { Close(); }
  bool Is_Open() const { return fd_ >= 0; }
  int Get() const { return fd_; }
  // Closes now; false when the close failed (errno tells why).
  bool Close();

private:
  int fd_;
};

// Writes all Count bytes, going on after short writes, with at most
// Largest_Call bytes per write call. 0 when everything was written, else
// the error number of the failed call (EIO for a call that took nothing).
int Write_All(int fd, const void *data, std::size_t count,
              std::size_t largest_call = std::size_t(-1));

} // namespace Host_Files
