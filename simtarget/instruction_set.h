// The pseudo-processor's instruction set. An instruction is one 32-bit word
// (opcode in bits 31..24, register fields rD 23..19, rA 18..14, rB 13..9,
// a small number in 8..0), followed by one immediate word for the forms
// that take a 32-bit operand.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace simtarget {

enum class Opcode : uint8_t {
  Illegal = 0x00,
  Nop = 0x01,
  Li = 0x02,   // li rD, value          rD := value
  Mr = 0x03,   // mr rD, rA             rD := rA
  Add = 0x04,  // add rD, rA, rB        rD := rA + rB
  Addi = 0x05, // addi rD, rA, value    rD := rA + value
  Sub = 0x06,  // sub rD, rA, rB        rD := rA - rB
  Cmp = 0x07,  // cmp rA, rB            cr := signed comparison
  Cmpi = 0x08, // cmpi rA, value
  B = 0x10,    // b target
  Beq = 0x11,
  Bne = 0x12,
  Blt = 0x13,
  Bgt = 0x14,
  Ble = 0x15,
  Bge = 0x16,
  Call = 0x18,  // call target           push return address, lr := it
  Callr = 0x19, // callr rA              the same through a register
  Ret = 0x1A,   // ret                   pop the return address into pc
  Lwz = 0x20,   // lwz rD, offset(rA)
  Stw = 0x21,   // stw rS, offset(rA)
  Lbz = 0x22,   // lbz rD, offset(rA)
  Stb = 0x23,   // stb rS, offset(rA)
  Copy = 0x24,  // copy rD, rA, rB       rB bytes from address rA to rD
  Write = 0x30, // write                 r3 := write(r3 fd, r4 buffer, r5 count)
  Read = 0x31,  // read                  r3 := read(r3 fd, r4 buffer, r5 count)
  Puts = 0x32,  // puts                  r3 := bytes of text r4 written to r3
  Spawn = 0x33, // spawn                 r3 := new task at r3 with argument r4
  Raise = 0x34, // raise number          processor exception
  Exit = 0x35,  // exit                  ends the task, exit code r3
  Yield = 0x36, // yield                 ends the task's turn
  Sys = 0x37,   // sys service           simulator service (small number)
  Native = 0x3F // native index          the target's own routine (kernel only)
};

// Operand forms, as the module text writes them.
enum class Operand_Form {
  None,      // nop, ret, write, read, puts, spawn, exit, yield
  D_Value,   // li rD, value
  D_A,       // mr rD, rA
  D_A_B,     // add, sub, copy
  D_A_Value, // addi
  A_B,       // cmp
  A_Value,   // cmpi
  Target,    // branches, call
  A,         // callr
  D_Memory,  // lwz/stw/lbz/stb rX, offset(rA)
  Value,     // raise value
  Small,     // sys n, native n
};

struct Instruction_Info {
  std::string_view mnemonic;
  Opcode opcode;
  Operand_Form form;
  bool has_immediate;
};

// Lookups in the table of instructions; nothing for an unknown one.
const Instruction_Info *instruction_by_mnemonic(std::string_view mnemonic);
const Instruction_Info *instruction_by_opcode(uint8_t opcode);

inline uint32_t encode(Opcode op, uint32_t d, uint32_t a, uint32_t b,
                       uint32_t small) {
  return (uint32_t{static_cast<uint8_t>(op)} << 24) | ((d & 31) << 19) |
         ((a & 31) << 14) | ((b & 31) << 9) | (small & 0x1FF);
}

struct Decoded {
  uint8_t opcode;
  uint32_t d, a, b, small;
};

inline Decoded decode(uint32_t word) {
  return {static_cast<uint8_t>(word >> 24), (word >> 19) & 31,
          (word >> 14) & 31, (word >> 9) & 31, word & 0x1FF};
}

// Services of the sys instruction.
enum Sys_Service : uint32_t {
  Sys_Call_Return = 0,     // kernel: a direct call of module code is done
  Sys_Suspend_Program = 1, // hold every program task
  Sys_Resume_Program = 2,  // release them
  Sys_Stop_Program = 3,    // end every program task
  Sys_Task_Self = 4,       // r3 := the running task's id
};

// Processor exception numbers the pseudo-processor raises by itself.
constexpr uint32_t Exception_Data_Access = 0x300;
constexpr uint32_t Exception_Instruction_Access = 0x400;
constexpr uint32_t Exception_Program = 0x700;

} // namespace simtarget
