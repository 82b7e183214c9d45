#include "collect/errno_names.h"

#include <cstring>

namespace Errno_Names {

std::string Name(int number) {
  // The C library names 0 "0" and has no name for 41 and 58.
  const char *name = number != 0 ? ::strerrorname_np(number) : nullptr;
  if (name != nullptr)
    return name;
  return "ERROR_" + std::to_string(number);
}

} // namespace Errno_Names
