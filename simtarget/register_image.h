// The two register sets of a task as the tool interface moves them:
// set 0, 39 big-endian words (r0..r31, msr, lr, ctr, pc, cr, xer, mq);
// set 1, 264 bytes (fr n at 8n, fpscr at 256, a fixed filler word at 260).
#pragma once

#include <cstdint>
#include <vector>

#include "simtarget/sim_target.h"

namespace simtarget {

constexpr uint32_t General_Set_Size = 156;
constexpr uint32_t Floating_Set_Size = 264;
// What bytes 260 to 263 of the floating set always hold.
constexpr uint32_t Floating_Set_Filler = 0x5AA5C33Cu;

// The set's bytes; throws Sim_Error for a set kind other than 0 or 1.
std::vector<uint8_t> register_image(const Registers &regs, uint32_t set);
// Throws Sim_Error when offset and count do not lie within the set.
void check_register_range(const std::vector<uint8_t> &image, uint32_t set,
                          uint32_t offset, uint32_t count);
// Takes the registers back from the set's bytes (the filler stays).
void apply_register_image(Registers &regs, uint32_t set,
                          const std::vector<uint8_t> &image);

} // namespace simtarget
