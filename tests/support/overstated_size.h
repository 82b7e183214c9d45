// A status that states more bytes than its file gives, for the readers that
// size their reads by it: the linker hands the test program's fstat to a
// wrapper (--wrap=fstat, overstated_size.cpp). For a descriptor open on the
// armed file, fstat gives the file's own size plus Overstated_By, as a kernel
// attribute file states 4096 bytes and gives a few, or as a file that was cut
// short after its status was taken. Every other status is the system's.
//
// A test program arms it in process with Overstated_Status; a built program
// is armed by its environment: ORVO_TEST_OVERSTATED_SIZE_FILE names the file.
#pragma once

#include <sys/types.h>

#include <string>

namespace overstated_size {

constexpr off_t Overstated_By = 4096;
constexpr const char *Variable = "ORVO_TEST_OVERSTATED_SIZE_FILE";

// Armed for one file while it lives (the file may not exist yet).
class Overstated_Status {
public:
  explicit Overstated_Status(const std::string &path);
  ~Overstated_Status();
  Overstated_Status(const Overstated_Status &) = delete;
  Overstated_Status &operator=(const Overstated_Status &) = delete;

  // How many statuses of the file were overstated so far.
  int Given() const;
};

} // namespace overstated_size
