/*
 * A fake target for the command layer, held as global state that reset clears between tests. The
 * setup functions define symbols, map bytes into a sparse memory and add failing or short ranges.
 * The four Target_Cmds entry points read that state, log each read and write, and record frees.
 * The query functions then hand the log back to the test.
 */
#include "fake_target_cmds.h"

#include <map>
#include <optional>
#include <utility>

#include "common/prf_err.h"

namespace fake_cmds {

namespace {

std::map<std::string, uint32_t> symbols;
// Memory is sparse: only addresses present in the map count as mapped.
std::map<uint32_t, uint8_t> memory;
// Each entry is a (start, length) range.
std::vector<std::pair<uint32_t, uint32_t>> failing_reads;
std::vector<std::pair<uint32_t, uint32_t>> failing_writes;
// Keyed by the exact start address of a read; a read elsewhere inside the range is not shortened.
std::map<uint32_t, int32_t> shortfalls;
std::optional<Target_Cmds::Reloc_Info> reloc;
std::vector<Access> log;
std::vector<uint32_t> freed;
std::function<void()> write_action;

// This is a half-open overlap test done in 64 bits, so a range ending near 2^32 does not wrap. For
// example, start 0xFFFFFFFF with length 2 would wrap to 1 in 32 bits.
bool touches(const std::vector<std::pair<uint32_t, uint32_t>> &ranges,
             uint32_t address, int32_t count) {
  for (const auto &[start, length] : ranges)
    if (uint64_t(address) < uint64_t(start) + length &&
        uint64_t(start) < uint64_t(address) + uint64_t(count))
      return true;
  return false;
}

bool mapped(uint32_t address, int32_t count) {
  for (int32_t i = 0; i < count; ++i)
    if (memory.find(address + uint32_t(i)) == memory.end())
      return false;
  return true;
}

std::vector<Access> of_kind(char kind) {
  std::vector<Access> result;
  for (const Access &a : log)
    if (a.kind == kind)
      result.push_back(a);
  return result;
}

} // namespace

void reset() {
  symbols.clear();
  memory.clear();
  failing_reads.clear();
  failing_writes.clear();
  shortfalls.clear();
  reloc.reset();
  log.clear();
  freed.clear();
  write_action = nullptr;
}

void define(const std::string &name, uint32_t value) { symbols[name] = value; }

void undefine(const std::string &name) { symbols.erase(name); }

void map(uint32_t address, uint32_t length) {
  // emplace leaves bytes that already exist alone, so mapping over data placed with put keeps that
  // data.
  for (uint32_t i = 0; i < length; ++i)
    memory.emplace(address + i, 0);
}

void put(uint32_t address, const std::vector<uint8_t> &bytes) {
  for (std::size_t i = 0; i < bytes.size(); ++i)
    memory[address + uint32_t(i)] = bytes[i];
}

void put_word(uint32_t address, uint32_t value) {
  put(address, {uint8_t(value >> 24), uint8_t(value >> 16), uint8_t(value >> 8),
                uint8_t(value)});
}

// at() throws std::out_of_range on an unmapped byte.
std::vector<uint8_t> bytes(uint32_t address, uint32_t length) {
  std::vector<uint8_t> result;
  for (uint32_t i = 0; i < length; ++i)
    result.push_back(memory.at(address + i));
  return result;
}

uint32_t word(uint32_t address) {
  const std::vector<uint8_t> b = bytes(address, 4);
  return uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 |
         b[3];
}

void fail_reads(uint32_t address, uint32_t length) {
  failing_reads.emplace_back(address, length);
}

void short_reads(uint32_t address, int32_t shortfall) {
  shortfalls[address] = shortfall;
}

void fail_writes(uint32_t address, uint32_t length) {
  failing_writes.emplace_back(address, length);
}

void set_reloc(const Target_Cmds::Reloc_Info &info) { reloc = info; }

void clear_reloc() { reloc.reset(); }

void after_each_write(std::function<void()> action) {
  write_action = std::move(action);
}

std::vector<Access> accesses() { return log; }
std::vector<Access> writes() { return of_kind('W'); }
std::vector<Access> reads() { return of_kind('R'); }
std::vector<uint32_t> frees() { return freed; }
void clear_log() {
  log.clear();
  freed.clear();
}

} // namespace fake_cmds

namespace Target_Cmds {

int32_t Get_Symbol(const std::string &name, uint32_t &value) {
  const auto found = fake_cmds::symbols.find(name);
  if (found == fake_cmds::symbols.end())
    return -1;
  value = found->second;
  return 0;
}

int32_t Read_Memory(uint32_t address, int32_t &count, void *buffer) {
  // Each call is logged before the checks, so failed and negative requests still show in the log.
  fake_cmds::log.push_back({'R', address, count});
  if (count < 0 ||
      fake_cmds::touches(fake_cmds::failing_reads, address, count) ||
      !fake_cmds::mapped(address, count))
    return -1;
  auto *out = static_cast<uint8_t *>(buffer);
  for (int32_t i = 0; i < count; ++i)
    out[i] = fake_cmds::memory.at(address + uint32_t(i));
  // The full count is copied first, then count is lowered and the status stays 0. For example, a
  // 496-byte read with shortfall 1 reports 495.
  if (const auto s = fake_cmds::shortfalls.find(address);
      s != fake_cmds::shortfalls.end())
    count -= s->second;
  return 0;
}

int32_t Write_Memory(uint32_t address, int32_t count, const void *buffer) {
  fake_cmds::log.push_back({'W', address, count});
  if (count < 0 ||
      fake_cmds::touches(fake_cmds::failing_writes, address, count) ||
      !fake_cmds::mapped(address, count)) {
    // The address is printed in decimal, and a non-negative count gets an extra space before it.
    Prf_Err::Report("error writing memory.  Addr:  " + std::to_string(address) +
                    "  count: " + (count < 0 ? "" : " ") +
                    std::to_string(count));
    return -1;
  }
  const auto *in = static_cast<const uint8_t *>(buffer);
  for (int32_t i = 0; i < count; ++i)
    fake_cmds::memory[address + uint32_t(i)] = in[i];
  // The action runs only after a write that succeeded.
  if (fake_cmds::write_action)
    fake_cmds::write_action();
  return 0;
}

int32_t Get_Reloc_Info(const std::string &, Reloc_Info &info) {
  if (!fake_cmds::reloc) {
    // On failure the caller still gets a default Reloc_Info.
    info = Reloc_Info();
    return -1;
  }
  info = *fake_cmds::reloc;
  return 0;
}

// Only the address is recorded; no memory is unmapped.
void Free_Memory(uint32_t address) { fake_cmds::freed.push_back(address); }

} // namespace Target_Cmds
