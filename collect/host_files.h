// Host files of the data collectors: an owned descriptor.
#pragma once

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

} // namespace Host_Files
