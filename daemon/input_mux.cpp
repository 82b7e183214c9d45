/*
 * Keeps one descriptor per source, indexed by the enum's value, along with the largest descriptor
 * seen and a bit mask of the accepted ones.
 */
#include "daemon/input_mux.h"

#include <array>

namespace Input_Mux {

namespace {

constexpr int Source_Count = 5;
std::array<int32_t, Source_Count> descriptors{-1, -1, -1, -1, -1};
int32_t highest = 0;
uint32_t read_mask = 0;

} // namespace

bool Register_Source(int32_t descriptor, Input_Source source) {
  if (source == Input_Source::ERROR)
    return false;
  descriptors[static_cast<int>(source)] = descriptor;
  if (descriptor > highest)
    highest = descriptor;
  // A refused descriptor still replaces the source's entry and may raise highest; only the mask
  // leaves it out.
  if (descriptor < 0 || descriptor > 30)
    return false;
  read_mask |= uint32_t{1} << descriptor;
  return true;
}

uint32_t Read_Mask() { return read_mask; }

} // namespace Input_Mux
