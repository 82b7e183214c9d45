/*
 * Models target memory as one byte vector indexed directly by target address. read and write check
 * it against two lists of failing ranges. A start-to-size map of allocated blocks is shared by
 * allocate, reserve, release and resize. poke and poke_word bypass the failing ranges but still
 * stay within the vector.
 */
#include "simtarget/target_memory.h"
#include "simtarget/big_endian.h"

#include <algorithm>
#include <cstring>

#include "simtarget/memory_map.h"

namespace simtarget {

Target_Memory::Target_Memory(uint32_t size) : bytes_(size, 0) {}

bool Target_Memory::resize(uint32_t new_size) {
  if (!blocks_.empty()) {
    auto last = std::prev(blocks_.end());
    // Blocks do not overlap, so the one with the highest start ends highest; the sum is taken in
    // 64 bits so it cannot wrap.
    if (uint64_t{last->first} + last->second > new_size)
      return false;
  }
  bytes_.resize(new_size, 0);
  return true;
}

bool Target_Memory::mapped(uint32_t address, uint32_t count) const {
  // Addresses below Kernel_Base are unmapped; the end is computed in 64 bits, so address
  // 0xFFFFFFF0 with count 0x20 is rejected instead of wrapping.
  return address >= memory_map::Kernel_Base &&
         uint64_t{address} + count <= bytes_.size();
}

bool Target_Memory::hits(const std::vector<Range> &ranges, uint32_t address,
                         uint32_t count) {
  // A count of 0 is treated as one byte, so even an empty access at a failing address is refused.
  uint64_t end = uint64_t{address} + std::max<uint32_t>(count, 1);
  for (const Range &r : ranges)
    if (address < r.end && r.begin < end)
      return true;
  return false;
}

bool Target_Memory::readable(uint32_t address, uint32_t count) const {
  return mapped(address, count) && !hits(read_faults_, address, count);
}

bool Target_Memory::writable(uint32_t address, uint32_t count) const {
  return mapped(address, count) && !hits(write_faults_, address, count);
}

bool Target_Memory::read(uint32_t address, void *to, uint32_t count) const {
  if (!readable(address, count))
    return false;
  if (count != 0)
    std::memcpy(to, bytes_.data() + address, count);
  return true;
}

bool Target_Memory::write(uint32_t address, const void *from, uint32_t count) {
  if (!writable(address, count))
    return false;
  if (count != 0)
    std::memcpy(bytes_.data() + address, from, count);
  return true;
}

std::optional<uint32_t> Target_Memory::read_word(uint32_t address) const {
  uint8_t b[4];
  if (!read(address, b, 4))
    return std::nullopt;
  return load_be32(b);
}

bool Target_Memory::write_word(uint32_t address, uint32_t value) {
  uint8_t b[4];
  store_be32(b, value);
  return write(address, b, 4);
}

std::optional<std::string> Target_Memory::read_text(uint32_t address,
                                                    uint32_t max_length) const {
  std::string text;
  // Reads up to max_length + 1 bytes one at a time, so each byte gets the mapping and read-fault
  // checks; no NUL among them gives nullopt.
  for (uint32_t i = 0; i <= max_length; ++i) {
    uint8_t c;
    if (!read(address + i, &c, 1))
      return std::nullopt;
    if (c == 0)
      return text;
    text += static_cast<char>(c);
  }
  return std::nullopt;
}

void Target_Memory::poke(uint32_t address, const void *from, uint32_t count) {
  if (count != 0 && uint64_t{address} + count <= bytes_.size())
    std::memcpy(bytes_.data() + address, from, count);
}

void Target_Memory::poke_word(uint32_t address, uint32_t value) {
  uint8_t b[4];
  store_be32(b, value);
  poke(address, b, 4);
}

void Target_Memory::add_read_fault(uint32_t address, uint32_t count) {
  read_faults_.push_back({address, uint64_t{address} + count});
}

void Target_Memory::add_write_fault(uint32_t address, uint32_t count) {
  write_faults_.push_back({address, uint64_t{address} + count});
}

uint32_t Target_Memory::allocate(uint32_t size, uint32_t alignment) {
  uint64_t taken = std::max<uint32_t>(size, 1);
  uint64_t candidate = memory_map::Pool_Base;
  auto align = [alignment](uint64_t a) {
    return (a + alignment - 1) / alignment * alignment;
  };
  candidate = align(candidate);
  // First fit: blocks are visited in address order, and the candidate jumps past each block it
  // would overlap and is realigned. With alignment 8, a candidate of 0x100 and a block at 0x100 of
  // 20 bytes, the candidate becomes 0x118.
  for (auto it = blocks_.lower_bound(0); it != blocks_.end(); ++it) {
    uint64_t block_end = uint64_t{it->first} + it->second;
    if (block_end <= candidate)
      continue;
    if (candidate + taken <= it->first)
      break;
    candidate = align(std::max<uint64_t>(candidate, block_end));
  }
  if (candidate + taken > bytes_.size())
    return 0;
  blocks_[static_cast<uint32_t>(candidate)] = static_cast<uint32_t>(taken);
  // A new block always starts zeroed, whatever a released block left in those bytes.
  std::memset(bytes_.data() + candidate, 0, taken);
  return static_cast<uint32_t>(candidate);
}

std::optional<uint32_t> Target_Memory::overlapping_block(uint32_t address,
                                                         uint32_t size) const {
  uint64_t end = uint64_t{address} + std::max<uint32_t>(size, 1);
  for (const auto &[start, length] : blocks_)
    if (start < end && address < uint64_t{start} + length)
      return start;
  return std::nullopt;
}

bool Target_Memory::reserve(uint32_t address, uint32_t size) {
  uint32_t taken = std::max<uint32_t>(size, 1);
  // Reserved ranges must start at or above Kernel_End and fit in the space; a zero size takes one
  // byte, as in allocate.
  if (address < memory_map::Kernel_End ||
      uint64_t{address} + taken > bytes_.size())
    return false;
  if (overlapping_block(address, taken))
    return false;
  blocks_[address] = taken;
  return true;
}

void Target_Memory::release(uint32_t address) { blocks_.erase(address); }

} // namespace simtarget
