/*
 * Keeps host and target value pairs in one vector, searched linearly; Add first erases any pair
 * sharing either value, so each value appears in at most one pair.
 */
#include "common/host_file_map.h"

#include <algorithm>
#include <vector>

namespace Host_File_Map {

namespace {

struct Pair {
  int32_t host;
  int32_t target;
};

std::vector<Pair> pairs;

} // namespace

void Add(int32_t host, int32_t target) {
  // Adding (3,7) after (3,5) and (4,7) leaves only (3,7).
  std::erase_if(pairs, [&](const Pair &p) {
    return p.host == host || p.target == target;
  });
  pairs.push_back(Pair{host, target});
}

void Remove(int32_t host) {
  std::erase_if(pairs, [&](const Pair &p) { return p.host == host; });
}

void Clear() { pairs.clear(); }

std::optional<int32_t> Target_Of(int32_t host) {
  for (const Pair &p : pairs)
    if (p.host == host)
      return p.target;
  return std::nullopt;
}

std::optional<int32_t> Host_Of(int32_t target) {
  for (const Pair &p : pairs)
    if (p.target == target)
      return p.host;
  return std::nullopt;
}

} // namespace Host_File_Map
