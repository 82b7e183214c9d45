// Small pieces that several files of the command layer share. Not for
// callers outside commands/.
#pragma once

#include <cstdint>
#include <string_view>

#include "common/shared_state.h"

namespace Target_Cmds {

// The layer's status word from a client result: 0 stays 0, anything else
// becomes -1.
inline int32_t Status_Of(int32_t client_result) {
  return client_result == 0 ? 0 : -1;
}

// A task argument of 0 stands for the program's task.
inline int32_t Resolve_Task(int32_t task) {
  return task == 0 ? Program_Task_Id : task;
}

// One plain line on standard output: the text, a line feed, then a flush.
void Put_Plain_Line(std::string_view text);

} // namespace Target_Cmds
