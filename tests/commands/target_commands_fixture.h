// Ground of the command layer's tests over the client and the simulated
// target: the client's fixtures with the shared state the commands read put
// back to its start-up values around each test.
#pragma once

#include <gtest/gtest.h>

#include "common/shared_state.h"
#include "tests/target_client/program_fixture.h"

namespace commands_test {

inline void reset_shared_state() {
  Program_Task_Id = -1;
  Use_Vio_Input = true;
  Target_Socket = 0;
  Shared_State.Interrupt_Pending = false;
  Shared_State.Interrupt_Reason = NO_CONTROL_C;
}

// Attached to the simulated target "sim", nothing loaded.
class Attached_Test : public client_test::Client_Test {
protected:
  void SetUp() override {
    reset_shared_state();
    Client_Test::SetUp();
  }
  void TearDown() override {
    Client_Test::TearDown();
    reset_shared_state();
  }
};

// The two-line program loaded and started, its task the program's task.
class Program_Task_Test : public client_test::Started_Program_Test {
protected:
  void SetUp() override {
    reset_shared_state();
    Started_Program_Test::SetUp();
    Program_Task_Id = task_;
  }
  void TearDown() override {
    Started_Program_Test::TearDown();
    reset_shared_state();
  }
};

} // namespace commands_test
