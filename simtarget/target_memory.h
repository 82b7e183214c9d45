// The simulated target's memory: a flat big-endian byte space with an
// unmapped low page, ranges that can be made to fail, and a block allocator.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace simtarget {

class Target_Memory {
public:
  explicit Target_Memory(uint32_t size);

  uint32_t size() const { return static_cast<uint32_t>(bytes_.size()); }
  // Grows or shrinks the space; shrinking below a block in use fails.
  bool resize(uint32_t new_size);

  // Whether the whole range is mapped (and, for the checked forms, not in a
  // failing range).
  bool mapped(uint32_t address, uint32_t count) const;
  bool readable(uint32_t address, uint32_t count) const;
  bool writable(uint32_t address, uint32_t count) const;

  // Raw access; false (nothing moved) when the range is not readable or
  // writable.
  bool read(uint32_t address, void *to, uint32_t count) const;
  bool write(uint32_t address, const void *from, uint32_t count);
  std::optional<uint32_t> read_word(uint32_t address) const;
  bool write_word(uint32_t address, uint32_t value);
  // A NUL-terminated text, at most max_length characters.
  std::optional<std::string> read_text(uint32_t address,
                                       uint32_t max_length = 65536) const;

  // Loader and kernel access that ignores the failing ranges.
  void poke(uint32_t address, const void *from, uint32_t count);
  void poke_word(uint32_t address, uint32_t value);

  void add_read_fault(uint32_t address, uint32_t count);
  void add_write_fault(uint32_t address, uint32_t count);

  // Blocks of the pool (Pool_Base to the end). 0 when nothing fits. A size
  // of 0 still takes a distinct address.
  uint32_t allocate(uint32_t size, uint32_t alignment = 8);
  // Takes a fixed range; false when it overlaps a block in use or lies
  // outside the space above the kernel area.
  bool reserve(uint32_t address, uint32_t size);
  void release(uint32_t address);
  // The start of a block in use that overlaps the range, if any.
  std::optional<uint32_t> overlapping_block(uint32_t address,
                                            uint32_t size) const;

private:
  struct Range {
    uint32_t begin;
    uint64_t end;
  };
  static bool hits(const std::vector<Range> &ranges, uint32_t address,
                   uint32_t count);

  std::vector<uint8_t> bytes_;
  std::vector<Range> read_faults_;
  std::vector<Range> write_faults_;
  std::map<uint32_t, uint32_t> blocks_; // start -> size (at least 1)
};

} // namespace simtarget
