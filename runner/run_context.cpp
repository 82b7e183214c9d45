/*
 * Renders 32-bit words as hexadecimal; nine bytes hold eight digits and terminator.
 */
#include "runner/run_context.h"

#include <cstdio>

std::string Hex_Image(uint32_t word) {
  char image[9];
  std::snprintf(image, sizeof image, "%X", static_cast<unsigned>(word));
  return image;
}
