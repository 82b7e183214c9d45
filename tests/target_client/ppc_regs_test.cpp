// The register-set helpers: where each register of the block lives in the
// target server's general and floating sets.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <numeric>

#include "target_client/ppc_regs.h"

namespace {

using Ppc_Regs::Floating_Set;
using Ppc_Regs::General_Set;

// A general set whose bytes are all distinct: byte i holds i.
General_Set numbered_set() {
  // Byte 4 * w + b holds its own index, so any misplaced word shows up as wrong numbers.
  General_Set set{};
  for (int w = 0; w < Ppc_Regs::General_Set_Words; ++w)
    for (int b = 0; b < 4; ++b)
      set[4 * w + b] = static_cast<uint8_t>(w * 4 + b);
  return set;
}

// Copies the four bytes as they lie, with no change of byte order, the way the block's words are
// compared.
uint32_t raw_word(const General_Set &set, int word) {
  uint32_t raw;
  std::memcpy(&raw, set.data() + 4 * word, 4);
  return raw;
}

struct Slot {
  int32_t number;
  int32_t set_word;
};

// Every block word 0 to 38 and its general-set word.
const Slot Slots[] = {
    {0, 0},     {1, 1},     {7, 7},      {31, 31},    {R_IAR, 35}, {R_MSR, 32},
    {R_CR, 36}, {R_LR, 33}, {R_CTR, 34}, {R_XER, 37}, {R_MQ, 38},
};

// Each listed block word must map to its set word, and other numbers must come back unchanged.
TEST(PpcRegs, GprSetIndexMapsTheSpecialRegistersAndKeepsTheRest) {
  for (const Slot &slot : Slots)
    EXPECT_EQ(Ppc_Regs::gpr_set_index(slot.number, 94), slot.set_word)
        << "register " << slot.number;
  // Numbers without a slot of their own come back unchanged.
  for (int32_t n : {39, 40, 41, -1, 100})
    EXPECT_EQ(Ppc_Regs::gpr_set_index(n, 94), n);
  // 156 bytes are 39 words of 4 bytes.
  EXPECT_EQ(Ppc_Regs::gpr_set_size(94), 156u);
  EXPECT_EQ(Ppc_Regs::pc_register_number(), 32);
}

TEST(PpcRegs, FromRegSetFillsTheBlockByTheTableAndZeroesTheTaskWord) {
  const General_Set set = numbered_set();
  std::array<uint32_t, Register_Block_Words> block;
  // A fill pattern shows which words from_reg_set leaves alone; the status word at 40 must keep
  // it.
  block.fill(0xDEADBEEF);
  Ppc_Regs::from_reg_set(94, set, block);
  for (const Slot &slot : Slots)
    EXPECT_EQ(block[slot.number], raw_word(set, slot.set_word));
  EXPECT_EQ(block[R_TID], 0u);
  EXPECT_EQ(block[R_FPSCR], 0xDEADBEEFu) << "word 40 is not the set's";
}

TEST(PpcRegs, ToRegSetIsTheInverseOfFromRegSet) {
  const General_Set set = numbered_set();
  std::array<uint32_t, Register_Block_Words> block{};
  Ppc_Regs::from_reg_set(0, set, block);
  General_Set back{};
  Ppc_Regs::to_reg_set(block, back);
  EXPECT_EQ(back, set);
}

TEST(PpcRegs, StoreFpRegisterPlacesStatusWordAndRegisters) {
  const uint8_t value[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  struct Case {
    int32_t number;
    int first_byte; // -1: nothing changes
    int length;
  };
  // The status word (40) takes 4 bytes at 256, and register n from 41 to 72 takes 8 bytes at (n -
  // 41) * 8, so 42 lands at 8 and 72 at 248; 39, 73 and 0 change nothing.
  const Case cases[] = {
      {40, 256, 4}, {41, 0, 8},  {42, 8, 8}, {72, 248, 8},
      {39, -1, 0},  {73, -1, 0}, {0, -1, 0},
  };
  for (const Case &c : cases) {
    Floating_Set set{};
    Ppc_Regs::store_fp_register(c.number, value, set);
    Floating_Set expected{};
    for (int i = 0; i < c.length; ++i)
      expected[c.first_byte + i] = value[i];
    EXPECT_EQ(set, expected) << "number " << c.number;
  }
}

TEST(PpcRegs, CopyFpRegistersCopiesAll264Bytes) {
  Floating_Set set;
  // The values wrap past 255, which does not matter for a byte-for-byte comparison.
  std::iota(set.begin(), set.end(), uint8_t{0});
  std::array<uint8_t, 264> form{};
  Ppc_Regs::copy_fp_registers(set, form);
  EXPECT_TRUE(std::equal(set.begin(), set.end(), form.begin()));
}

} // namespace
