// The host's list of mapped 32-bit values: pairs of a host value and the
// target value that stands for it, for the values of the mapped kind of
// Target_Conversions that lie outside its fixed range.
#pragma once

#include <cstdint>
#include <optional>

namespace Host_File_Map {

// Adds a pair, replacing any pair with the same host or target value.
void Add(int32_t host, int32_t target);
// Forgets the pair of that host value, if any.
void Remove(int32_t host);
void Clear();

std::optional<int32_t> Target_Of(int32_t host);
std::optional<int32_t> Host_Of(int32_t target);

} // namespace Host_File_Map
