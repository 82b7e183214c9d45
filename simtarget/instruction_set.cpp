/*
 * Holds the pseudo-processor's instruction table (mnemonic, opcode, operand form, and whether an
 * immediate word follows) and looks entries up by linear scan. Each lookup gives the first
 * matching entry, or null when none matches.
 */
#include "simtarget/instruction_set.h"

#include <array>

namespace simtarget {
namespace {

using F = Operand_Form;
constexpr std::array<Instruction_Info, 33> table = {{
    {"nop", Opcode::Nop, F::None, false},
    {"li", Opcode::Li, F::D_Value, true},
    {"la", Opcode::Li, F::D_Value, true},
    {"mr", Opcode::Mr, F::D_A, false},
    {"add", Opcode::Add, F::D_A_B, false},
    {"addi", Opcode::Addi, F::D_A_Value, true},
    {"sub", Opcode::Sub, F::D_A_B, false},
    {"cmp", Opcode::Cmp, F::A_B, false},
    {"cmpi", Opcode::Cmpi, F::A_Value, true},
    {"b", Opcode::B, F::Target, true},
    {"beq", Opcode::Beq, F::Target, true},
    {"bne", Opcode::Bne, F::Target, true},
    {"blt", Opcode::Blt, F::Target, true},
    {"bgt", Opcode::Bgt, F::Target, true},
    {"ble", Opcode::Ble, F::Target, true},
    {"bge", Opcode::Bge, F::Target, true},
    {"call", Opcode::Call, F::Target, true},
    {"callr", Opcode::Callr, F::A, false},
    {"ret", Opcode::Ret, F::None, false},
    {"lwz", Opcode::Lwz, F::D_Memory, true},
    {"stw", Opcode::Stw, F::D_Memory, true},
    {"lbz", Opcode::Lbz, F::D_Memory, true},
    {"stb", Opcode::Stb, F::D_Memory, true},
    {"copy", Opcode::Copy, F::D_A_B, false},
    {"write", Opcode::Write, F::None, false},
    {"read", Opcode::Read, F::None, false},
    {"puts", Opcode::Puts, F::None, false},
    {"spawn", Opcode::Spawn, F::None, false},
    {"raise", Opcode::Raise, F::Value, true},
    {"exit", Opcode::Exit, F::None, false},
    {"yield", Opcode::Yield, F::None, false},
    {"sys", Opcode::Sys, F::Small, false},
    {"native", Opcode::Native, F::Small, false},
}};

} // namespace

// Matching is exact and case-sensitive: "LI" finds nothing.
const Instruction_Info *instruction_by_mnemonic(std::string_view mnemonic) {
  for (const auto &info : table)
    if (info.mnemonic == mnemonic)
      return &info;
  return nullptr;
}

// Opcode 0x00 (Illegal) and codes missing from the table, such as 0x09, give null.
const Instruction_Info *instruction_by_opcode(uint8_t opcode) {
  for (const auto &info : table)
    if (static_cast<uint8_t>(info.opcode) == opcode)
      return &info;
  return nullptr;
}

} // namespace simtarget
