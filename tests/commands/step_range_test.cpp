/*
 * Checks two pieces of the stepping logic in the command layer. Ppc_Insn::Is_Call sorts
 * instruction words by whether they count as calls. Step_Range::Set fixes a range and a call rule,
 * and Continue_Stepping then decides, for one pc, instruction and mode, whether stepping goes on.
 * Each case is traced back to its pc, word and mode when it fails.
 */
#include <gtest/gtest.h>

#include "commands/target_cmds.h"

namespace {

// bl, bla and bcl are calls; plain and conditional branches without link, the register-target
// branches blr, blrl and bctrl, and trap are not.
TEST(PpcInsn, IsCallRecognisesBranchesWithLinkOnly) {
  struct Case {
    uint32_t word;
    bool call;
    const char *what;
  } cases[] = {
      {0x48000001u, true, "bl forward"}, {0x4BFFFFFDu, true, "bl backwards"},
      {0x48000003u, true, "bla"},        {0x40820011u, true, "bcl"},
      {0x48000000u, false, "b"},         {0x40820010u, false, "bc"},
      {0x4E800020u, false, "blr"},       {0x4E800021u, false, "blrl"},
      {0x4E800421u, false, "bctrl"},     {0x7D821008u, false, "trap"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(Ppc_Insn::Is_Call(c.word), c.call) << c.what;
}

TEST(StepRange, ContinueSteppingInsideTheRangeOnly) {
  // Equal bounds give an empty range: even a pc at the start is not continued, although the end
  // bound is otherwise included, as the 0x1040 case below shows.
  Step_Range::Set(0x1000, 0x1000, false);
  EXPECT_FALSE(
      Step_Range::Continue_Stepping(0x1000, 0x60000000, 1)); // empty range

  Step_Range::Set(0x1000, 0x1040, true);
  struct Case {
    uint32_t pc;
    uint32_t instruction;
    int32_t mode;
    bool go_on;
  } cases[] = {
      {0x1000, 0x60000000, 1, true},  {0x1040, 0x60000000, 1, true},
      {0x0FFC, 0x60000000, 1, false}, {0x1044, 0x60000000, 1, false},
      {0x1010, 0x60000000, 0, false}, {0x1010, 0x48000001, 1, false},
  };
  for (const auto &c : cases)
    EXPECT_EQ(Step_Range::Continue_Stepping(c.pc, c.instruction, c.mode),
              c.go_on)
        << std::hex << c.pc << " " << c.instruction << " mode " << c.mode;

  // With the call flag false, the same bl no longer ends stepping.
  Step_Range::Set(0x1000, 0x1040, false);
  EXPECT_TRUE(Step_Range::Continue_Stepping(0x1010, 0x48000001,
                                            1)); // calls not stepped over
}

} // namespace
