// The step range a debugger asked for, and the PowerPC call test a range
// step needs.
#include "commands/target_cmds.h"

namespace Step_Range {

namespace {
uint32_t low = 0;
uint32_t high = 0;
bool step_over_calls = false;
} // namespace

void Set(uint32_t new_low, uint32_t new_high, bool new_step_over_calls) {
  low = new_low;
  high = new_high;
  step_over_calls = new_step_over_calls;
}

uint32_t Low() { return low; }
uint32_t High() { return high; }
bool Step_Over_Calls() { return step_over_calls; }

bool Continue_Stepping(uint32_t pc, uint32_t instruction, int32_t mode) {
  if (high == low || mode != 1)
    return false;
  if (pc < low || pc > high)
    return false;
  return !(step_over_calls && Ppc_Insn::Is_Call(instruction));
}

} // namespace Step_Range

namespace Ppc_Insn {

// Primary opcode and link bit: bl/bla and bcl/bcla. The branch-to-register
// forms with link (bclrl, bcctrl) are not counted.
bool Is_Call(uint32_t instruction) {
  const uint32_t form = instruction & 0xFC000001u;
  return form == 0x48000001u || form == 0x40000001u;
}

} // namespace Ppc_Insn
