// Decimal image of an integer as the system's messages show it: one leading
// blank for values of 0 and above, a minus sign otherwise.
#pragma once

#include <cstdint>
#include <string>

inline std::string Decimal_Image(long long value) {
  return value < 0 ? std::to_string(value) : " " + std::to_string(value);
}
