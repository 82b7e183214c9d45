// The settings taken from the command lines and the environment.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>

struct Run_Options_Record {
  bool Verbose = false;
  bool Transfer_Messages = false;
  bool Several_Executables = false;
  bool No_Load = false;
  bool No_Unload = false;
  bool Load_Only = false;
  // Written by the runner's timer thread, read by the main thread.
  std::atomic<bool> Timed_Out{false};
  bool Profiling = false;
  bool Force_Requested = false;
  bool Benchmark = false;
  bool Force_Each_Download = false;
  bool Start_And_Quit = false;
  bool Auto_Trace = false;
  std::optional<std::string> Executable_Name;
  std::optional<std::string> Program_Name;
  std::optional<std::string> Trace_File_Name;
  int32_t Timeout_Seconds = 240;
  int32_t Kernel_Start = -1;
  int32_t Start_Address = -1;
  int32_t Stack_Size = 0;
  int32_t Exit_Success = 0;
  std::string Entry_Name;
  int32_t Exit_Failure = 1;
};

extern Run_Options_Record Run_Options;
