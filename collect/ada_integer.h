// Numbers of the transfer lists, written as integer literals of Ada, the
// language of the target programs: 255, 1_000, 16#FF#, 2#1010_1010#, 2E3.
#pragma once

#include <cstdint>
#include <string_view>

namespace Ada_Integer {

// The value of an integer literal, blanks around it allowed. Anything else
// (a sign, a point, a negative exponent, a digit outside the base, a base
// outside 2 .. 16, misplaced underscores), or a value above 2147483647, is
// refused with Constraint_Error.
int32_t Value(std::string_view text);

} // namespace Ada_Integer
