// The target's own routines, written in C++. Each sits in a slot of the
// kernel area whose first word is a native instruction, so module code calls
// it like any other routine and wtxDirectCall runs it at once.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace simtarget {

struct Sim_Target;

using Routine_Arguments = std::array<uint32_t, 10>;

struct Native_Routine {
  std::string_view name;
  uint32_t (*run)(Sim_Target &target, const Routine_Arguments &args);
};

// Every native routine, in slot order.
const Native_Routine *native_routines(size_t *count);
uint32_t native_routine_address(size_t index);
// The routine whose slot starts at the address, if any.
const Native_Routine *native_routine_at(const Sim_Target &target,
                                        uint32_t address);
const Native_Routine *native_routine_by_index(uint32_t index);

// Runs a native routine, honouring an injected fixed result: the routine
// still records what it was given, but its result is the fixed one and a
// fixed -1 leaves the default path as it was.
uint32_t call_native(Sim_Target &target, const Native_Routine &routine,
                     const Routine_Arguments &args);

// errno values the routines set.
constexpr uint32_t Errno_Not_Found = 2; // open of an unknown path
constexpr uint32_t Errno_Bad_Descriptor = 9;
constexpr uint32_t Errno_Bad_Address = 14;
constexpr uint32_t Errno_Invalid = 22;

// Writes bytes to a target descriptor (standard descriptors 0 to 2 follow
// the global ones); the count written, or -1 with errno set.
uint32_t write_descriptor(Sim_Target &target, int32_t fd, const uint8_t *data,
                          uint32_t count);
// The virtual channel behind a descriptor; nothing for the console; -1 in
// *bad when the descriptor is not open.
std::optional<int32_t> descriptor_channel(Sim_Target &target, int32_t fd,
                                          bool *bad);

} // namespace simtarget
