/*
 * Moves PowerPC register values between the target server's sets and the register block. Each
 * block word n reads or writes the 4 raw bytes at set word gpr_set_index(n). Floating values are
 * copied byte for byte into or out of the floating set.
 */
#include "target_client/ppc_regs.h"

#include <algorithm>
#include <cstring>

namespace Ppc_Regs {

namespace {

constexpr int Highest_General_Block_Word = R_MQ;

// memcpy copies the bytes as they stand, with no byte-order change and no aligned load.
uint32_t raw_word_at(const General_Set &set, int32_t word) {
  uint32_t raw = 0;
  std::memcpy(&raw, set.data() + 4 * word, 4);
  return raw;
}

} // namespace

// Only the six special registers are remapped. For example, R_IAR comes from set word 35, which is
// bytes 140 to 143; every other number passes through unchanged.
int32_t gpr_set_index(int32_t number, int32_t /*cpu_type*/) {
  switch (number) {
  case R_IAR:
    return 35;
  case R_MSR:
    return 32;
  case R_CR:
    return 36;
  case R_LR:
    return 33;
  case R_CTR:
    return 34;
  case R_XER:
    return 37;
  default:
    return number;
  }
}

uint32_t gpr_set_size(int32_t /*cpu_type*/) { return General_Set_Bytes; }

int32_t pc_register_number() { return R_IAR; }

void from_reg_set(int32_t cpu_type, const General_Set &set,
                  Register_Block block) {
  for (int32_t n = 0; n <= Highest_General_Block_Word; ++n)
    block[n] = raw_word_at(set, gpr_set_index(n, cpu_type));
  block[R_TID] = 0;
}

void to_reg_set(std::span<const uint32_t, Register_Block_Words> block,
                General_Set &set) {
  for (int32_t n = 0; n <= Highest_General_Block_Word; ++n)
    std::memcpy(set.data() + 4 * gpr_set_index(n, 0), &block[n], 4);
}

void store_fp_register(int32_t number, const uint8_t *value,
                       Floating_Set &set) {
  if (number == R_FPSCR) {
    std::copy_n(value, 4, set.begin() + Fpscr_Offset);
  } else if (number >= R_FP0 && number <= R_FP31) {
    // Register R_FP0 + n starts at byte 8 * n; R_FP0 + 3, for example, fills bytes 24 to 31.
    std::copy_n(value, 8, set.begin() + 8 * (number - R_FP0));
  }
}

void copy_fp_registers(const Floating_Set &set, Floating_Form form) {
  std::copy(set.begin(), set.end(), form.begin());
}

} // namespace Ppc_Regs
