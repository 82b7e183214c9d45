/*
 * Extracts text fields from a request, stopping at the first NUL or, if there is none, at the end
 * of the field.
 */
#include <algorithm>

#include "daemon/deb_comm.h"

namespace Deb_Comm {

// Counts the NUL itself: "ab" followed by a NUL gives 3, and a 496-byte field with no NUL gives
// 496.
std::size_t Nul_Index(const Debug_Message &request, Area_Field field) {
  const auto text = request.Get(field);
  const auto nul = std::ranges::find(text, uint8_t{0});
  return nul == text.end() ? text.size()
                           : static_cast<std::size_t>(nul - text.begin()) + 1;
}

// Drops the last counted byte: the NUL when there is one, otherwise the field's final character.
std::string Name_Field(const Debug_Message &request, Area_Field field) {
  const auto text = request.Get(field);
  return std::string(text.begin(),
                     text.begin() + (Nul_Index(request, field) - 1));
}

// Keeps the NUL as part of the string when the field has one.
std::string Command_Field(const Debug_Message &request, Area_Field field) {
  const auto text = request.Get(field);
  return std::string(text.begin(), text.begin() + Nul_Index(request, field));
}

} // namespace Deb_Comm
