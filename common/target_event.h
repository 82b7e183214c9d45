// One event from the target, as the whole system passes it around.
#pragma once

#include <array>
#include <cstdint>

enum Target_Event_Kind : int32_t {
  EVENT_NONE = 0,
  EVENT_STEP_DONE = 1,
  EVENT_BREAKPOINT = 2,
  EVENT_USER_INTERRUPT = 3,
  EVENT_EXIT = 4,
  EVENT_PROCESSOR_EXCEPTION = 5,
  EVENT_DATA_BREAKPOINT = 6,
  EVENT_IO_WRITE = 7,
  EVENT_IO_READ = 8,
  EVENT_TASK_CHANGED = 9,
  EVENT_IO_IOCTL = 10,
  EVENT_IO_IOCTL_FLUSH = 11,
};

// The kinds by which the running program asks for console service: served
// while it runs on, never a stop.
constexpr bool Is_Console_Request(Target_Event_Kind kind) {
  return kind == EVENT_IO_WRITE || kind == EVENT_IO_READ ||
         kind == EVENT_IO_IOCTL || kind == EVENT_IO_IOCTL_FLUSH;
}

// Eleven 32-bit words, 44 bytes. Host integers in host order, except
// Instruction (raw target bytes) and, between the client and the command
// layer, the Pc of a user interrupt (raw until the command layer converts it).
struct Target_Event {
  uint32_t Instruction = 0;
  uint32_t Pc = 0;
  int32_t Task_Id = 0;
  Target_Event_Kind Kind = EVENT_NONE;
  int32_t Code = 0;
  std::array<uint32_t, 6> Extra{};
};
static_assert(sizeof(Target_Event) == 44, "Target_Event is 44 bytes");

constexpr int Target_Event_Size = 44;
