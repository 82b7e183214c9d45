// The command layer and the state it shares with the rest of the system, set
// back to their start-up values between tests.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "commands/data_collection_hooks.h"
#include "commands/monitor.h"
#include "commands/target_cmds.h"
#include "common/run_options.h"
#include "common/shared_state.h"
#include "daemon_options/daemon_options.h"

namespace command_test {

inline void reset_shared_state() {
  Target_Cmds::Close_Run_Window();
  Shared_State.Interrupt_Reason = NO_CONTROL_C;
  Shared_State.Interrupt_Pending = false;
  Shared_State.Exe_Data_Written = false;
  Shared_State.Saved_Event = {};
  Shared_State.Stop_Information = {};
  Run_State = IDLE;
  Program_Task_Id = -1;
  Target_Socket = 0;
  Run_Options.Profiling = false;
  Run_Options.Stack_Size = 0;
  Data_Collection_Hooks::Install({});
  Step_Range::Set(0, 0, false);
}

// A freshly started layer with the target name "sim".
inline void start_layer() {
  reset_shared_state();
  Target_Cmds::monitor_limit_ms = 5000;
  Target_Cmds::Start_Up();
  Daemon_Options::Target_Name = "sim";
}

inline void stop_layer() {
  Target_Cmds::Stop_Monitor();
  reset_shared_state();
  Daemon_Options::Target_Name.reset();
}

// What the action printed on standard output.
template <typename Action> std::string printed_by(Action &&action) {
  testing::internal::CaptureStdout();
  action();
  return testing::internal::GetCapturedStdout();
}

} // namespace command_test
