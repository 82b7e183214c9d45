/*
 * Converts a task's registers to and from the byte images of the two register sets that the tool
 * interface moves, and checks byte ranges against an image. All words are stored big-endian. A
 * floating register's 64-bit value is split into its high word then its low word. The general
 * set's last seven words come from a fixed slot table shared by both directions.
 */
#include "simtarget/register_image.h"
#include "simtarget/big_endian.h"

#include "simtarget/sim_error.h"

namespace simtarget {
namespace {

void put32(std::vector<uint8_t> &b, size_t at, uint32_t v) {
  store_be32(&b[at], v);
}

uint32_t get32(const std::vector<uint8_t> &b, size_t at) {
  return load_be32(&b[at]);
}

// The general set's words 32 to 38, in order.
uint32_t *special(Registers &r, size_t index) {
  // The table order fixes the offsets: msr at 128, lr at 132 and so on, up to mq at 152.
  // register_image and apply_register_image both rely on it.
  uint32_t *slots[] = {&r.msr, &r.lr, &r.ctr, &r.pc, &r.cr, &r.xer, &r.mq};
  return slots[index];
}

} // namespace

std::vector<uint8_t> register_image(const Registers &regs, uint32_t set) {
  // Works on a copy because special hands out non-const pointers.
  Registers r = regs;
  if (set == WTX_REG_SET_IU) {
    // 32 general words plus 7 special words give 39 × 4 = 156 bytes.
    std::vector<uint8_t> b(General_Set_Size);
    for (size_t i = 0; i < 32; ++i)
      put32(b, 4 * i, r.gpr[i]);
    for (size_t i = 0; i < 7; ++i)
      put32(b, 128 + 4 * i, *special(r, i));
    return b;
  }
  if (set == WTX_REG_SET_FPU) {
    std::vector<uint8_t> b(Floating_Set_Size);
    for (size_t i = 0; i < 32; ++i) {
      put32(b, 8 * i, static_cast<uint32_t>(r.fpr[i] >> 32));
      put32(b, 8 * i + 4, static_cast<uint32_t>(r.fpr[i]));
    }
    put32(b, 256, r.fpscr);
    put32(b, 260, Floating_Set_Filler);
    return b;
  }
  throw Sim_Error(WTX_ERR_INVALID_ARGUMENT,
                  "register set " + std::to_string(set) + " unknown (0 or 1)");
}

void check_register_range(const std::vector<uint8_t> &image, uint32_t set,
                          uint32_t offset, uint32_t count) {
  // Computed in 64 bits so a large offset cannot wrap past the check. Example: offset 0xFFFFFFF0
  // with count 0x20 totals 0x100000010, which is rejected.
  if (uint64_t{offset} + count > image.size())
    throw Sim_Error(WTX_ERR_INVALID_ARGUMENT,
                    "bytes " + std::to_string(offset) + " to " +
                        std::to_string(uint64_t{offset} + count) +
                        " outside register set " + std::to_string(set) + " (" +
                        std::to_string(image.size()) + " bytes)");
}

// Reads at fixed offsets without bounds checks, so b must be at least the full size of its set.
// Any set other than the general one is read as the floating set.
void apply_register_image(Registers &r, uint32_t set,
                          const std::vector<uint8_t> &b) {
  if (set == WTX_REG_SET_IU) {
    for (size_t i = 0; i < 32; ++i)
      r.gpr[i] = get32(b, 4 * i);
    for (size_t i = 0; i < 7; ++i)
      *special(r, i) = get32(b, 128 + 4 * i);
  } else {
    for (size_t i = 0; i < 32; ++i)
      r.fpr[i] = (uint64_t{get32(b, 8 * i)} << 32) | get32(b, 8 * i + 4);
    r.fpscr = get32(b, 256);
  }
}

} // namespace simtarget
