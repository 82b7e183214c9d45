/*
 * Holds the target byte order, big-endian until changed, and names each Processor_Kind by indexing
 * a table that must stay in the enum's order.
 */
#include "common/target_description.h"

#include <array>

Byte_Order Target_Byte_Order = BIG_ENDIAN_ORDER;

std::string_view Processor_Kind_Image(Processor_Kind kind) {
  static constexpr std::array<std::string_view, 13> images = {
      "UNKNOWN",      "POWERPC601", "POWERPC603",  "POWERPC604",
      "POWERPC620",   "RS6000",     "POWERMPC860", "POWERPC603E",
      "POWERPC603EV", "POWERPC7X0", "POWERPC604E", "POWERPC604EMACHV",
      "POWERPC7400"};
  auto index = static_cast<size_t>(kind);
  return index < images.size() ? images[index] : images[0];
}
