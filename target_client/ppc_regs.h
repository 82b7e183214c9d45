// The register sets in which the target server hands out a PowerPC task's
// registers, and the forms the rest of the system uses.
//
// General set: 39 words (156 bytes) in the target server's order: general
// registers 0 to 31, then machine state, link, count, instruction address,
// condition, fixed-point exception and MQ.
// Floating set: 264 bytes; floating register n at byte 8 * n, the status
// word at byte 256.
// Register block: 41 words in Register_Name order, each word raw (its bytes
// as they stand on the target).
// Floating form: the 264 bytes of the floating set, as 33 entries of 8 bytes.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "common/target_description.h"

namespace Ppc_Regs {

constexpr int General_Set_Words = 39;
constexpr uint32_t General_Set_Bytes = 156;
constexpr uint32_t Floating_Set_Bytes = 264;
constexpr uint32_t Fpscr_Offset = 256;

using General_Set = std::array<uint8_t, General_Set_Bytes>;
using Floating_Set = std::array<uint8_t, Floating_Set_Bytes>;
using Register_Block = std::span<uint32_t, Register_Block_Words>;
using Floating_Form = std::span<uint8_t, Floating_Set_Bytes>;

// Block words 0 to 38 from the general set, word 39 (the task id) := 0.
// Word 40 is left alone. The cpu type is not used.
void from_reg_set(int32_t cpu_type, const General_Set &set,
                  Register_Block block);
// Block words 0 to 38 into the general set.
void to_reg_set(std::span<const uint32_t, Register_Block_Words> block,
                General_Set &set);

// The general-set word of a register number; numbers without a slot of
// their own elsewhere come back unchanged.
int32_t gpr_set_index(int32_t number, int32_t cpu_type);
uint32_t gpr_set_size(int32_t cpu_type);
// The block word of the instruction address.
int32_t pc_register_number();

// Number 40 takes the first 4 bytes of value into the status word; 41 to 72
// take 8 bytes into their register. Any other number changes nothing.
void store_fp_register(int32_t number, const uint8_t *value, Floating_Set &set);
void copy_fp_registers(const Floating_Set &set, Floating_Form form);

} // namespace Ppc_Regs
