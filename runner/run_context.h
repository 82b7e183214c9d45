// The state of the current run, shared by the main flow, the run control
// and the completion report; and the address image their lines show.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "common/target_event.h"

struct Run_Context {
  // The target event being handled.
  Target_Event Event{};
  // The started program's task, its console port and socket.
  int32_t Task_Id = 0;
  int32_t Port = 0;
  int32_t Socket = 0;
  // The status word of the last command-layer call that gives one.
  int32_t Status = 0;
  // Where the run starts, and the start word the download gave.
  uint32_t Start_Pc = 0;
  uint32_t Image_Start = 0;
  // Calendar time before the run (with -b) and when it ended.
  std::chrono::system_clock::time_point Start_Time{};
  std::chrono::system_clock::time_point End_Time{};
};

// The word as an unsigned upper-case hexadecimal number without leading
// zeros ("0" for zero), with no prefix.
std::string Hex_Image(uint32_t word);
