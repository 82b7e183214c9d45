// A file descriptor owned by one object, closed when the object goes.
#pragma once

#include <utility>

// The owned descriptor; -1 when there is none.
class Owned_Descriptor {
public:
  explicit Owned_Descriptor(int fd = -1) noexcept : fd_(fd) {}
  Owned_Descriptor(const Owned_Descriptor &) = delete;
  Owned_Descriptor &operator=(const Owned_Descriptor &) = delete;
  Owned_Descriptor(Owned_Descriptor &&other) noexcept
      : fd_(std::exchange(other.fd_, -1)) {}
  // Closes what this one owned, then takes the other's.
  Owned_Descriptor &operator=(Owned_Descriptor &&other) noexcept {
    if (this != &other) {
      Close();
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  ~Owned_Descriptor() { Close(); }
  bool Is_Open() const { return fd_ >= 0; }
  int Get() const { return fd_; }
  // Closes now; false when the close failed (errno tells why).
  bool Close() noexcept;

private:
  int fd_;
};
