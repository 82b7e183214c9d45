// A descriptor number (8 or 9 for the channel) made to stand for another
// descriptor while the object lives; what stood there before comes back.
#pragma once

#include <fcntl.h>
#include <unistd.h>

class Descriptor_Swap {
public:
  explicit Descriptor_Swap(int number) : number_(number) {
    saved_ = fcntl(number_, F_DUPFD_CLOEXEC, 20);
  }
  Descriptor_Swap(int number, int descriptor) : Descriptor_Swap(number) {
    Place(descriptor);
  }
  ~Descriptor_Swap() {
    if (saved_ >= 0) {
      dup2(saved_, number_);
      close(saved_);
    } else {
      close(number_);
    }
  }
  Descriptor_Swap(const Descriptor_Swap &) = delete;
  Descriptor_Swap &operator=(const Descriptor_Swap &) = delete;

  void Place(int descriptor) { dup2(descriptor, number_); }
  void Close() { close(number_); }

private:
  int number_;
  int saved_;
};
