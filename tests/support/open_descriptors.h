// How many descriptors this process holds open: a test counts them around
// an action to see that the action closed every file it opened.
#pragma once

#include <cstddef>
#include <filesystem>

namespace test_support {

inline std::size_t open_descriptors() {
  std::size_t count = 0;
  for ([[maybe_unused]] const auto &entry :
       std::filesystem::directory_iterator("/proc/self/fd"))
    ++count;
  return count;
}

} // namespace test_support
