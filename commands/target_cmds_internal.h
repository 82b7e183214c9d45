// What the files of the target command layer share. Not for callers outside
// the layer.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/console_output.h"
#include "common/shared_state.h"

namespace Target_Cmds {

// The last resume of the program was a single step.
extern bool Stepping;

// Set once Start_Up has run; the user-interrupt thread drops interrupts
// that come before it.
extern std::atomic<bool> Layer_Ready;

// Texts handed to the client travel in 1024-byte buffers: at most 1023
// characters and the NUL.
constexpr std::size_t C_Name_Limit = 1023;
inline bool Fits_C_Buffer(const std::string &name) {
  return name.size() <= C_Name_Limit;
}
// The same test for an operation that refuses a longer name aloud: prints
// "<what> longer than 1023 characters" when the name does not fit.
bool Fits_C_Buffer(const std::string &name, std::string_view what);

// The count NUL-terminated strings stored back to back at the start of a
// field of field_length bytes. False, with nothing in pieces, when a string
// or its terminator would lie outside the field.
bool Split_Arguments(int32_t count, const char *text, std::size_t field_length,
                     std::vector<std::string> &pieces);

// One plain line on standard output: the text and a line feed, flushed.
using Console_Output::Put_Line;

// The layer's status word from a client result: 0 stays 0, anything else
// becomes -1.
inline int32_t Status_Of(int32_t client_result) {
  return client_result == 0 ? 0 : -1;
}

// A task argument of 0 stands for the program's task.
inline int32_t Resolve_Task(int32_t task) {
  return task == 0 ? Program_Task_Id : task;
}

// An event kept for the program's next go (Interrupt_Reason
// PROCESS_SAVED_EVENT) belongs to that program: it is dropped when the
// program is stopped, started afresh or replaced by a download.
void Forget_Saved_Event();

// The fixed refusal of an operation the layer does not carry out.
void Illegal_Call(std::string_view operation_text);

// Start-up values of each file's module variables.
void Reset_Load_Records();
void Reset_Program_Arguments();
void Reset_Argument_Table();

} // namespace Target_Cmds
