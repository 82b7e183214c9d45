// Where things live in the simulated target's address space.
#pragma once

#include <cstdint>

namespace simtarget::memory_map {

// 0 .. Kernel_Base - 1 is not mapped, so address 0 always fails.
constexpr uint32_t Kernel_Base = 0x00001000;
// The target's own routines, its variables and the boot line text.
constexpr uint32_t Kernel_End = 0x00010000;
// Modules with fixed section addresses; nothing else is placed here.
constexpr uint32_t Fixed_Area_Base = 0x00010000;
// Modules without fixed addresses, wtxMemAlloc blocks and task stacks.
constexpr uint32_t Pool_Base = 0x00200000;

constexpr uint32_t Default_Memory_Size = 8u << 20;
constexpr uint32_t Minimum_Memory_Size = 4u << 20;
constexpr uint32_t Maximum_Memory_Size = 256u << 20;

// Kernel area layout.
constexpr uint32_t Routine_Base = 0x00001000; // one 16-byte slot per routine
constexpr uint32_t Routine_Slot = 16;
constexpr uint32_t Exit_Stub = 0x00001F00;        // a task's entry returns here
constexpr uint32_t Call_Return_Stub = 0x00001F10; // a direct call returns here
constexpr uint32_t Sys_Boot_Line = 0x00002000;    // the variable sysBootLine
constexpr uint32_t Boot_Line_Text = 0x00002100;
constexpr uint32_t Boot_Line_Capacity = 0x00000400; // text and its NUL

constexpr uint32_t Default_Stack_Size = 0x4000;
constexpr uint32_t Scratch_Stack_Size = 0x4000;

} // namespace simtarget::memory_map
