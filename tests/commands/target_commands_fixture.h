// Ground of the command layer's tests that drive the target through the
// client directly: the client's fixtures, with the shared state the
// commands read put back to its start-up values around each test.
#pragma once

#include <gtest/gtest.h>

#include "command_fixture.h"
#include "tests/target_client/program_fixture.h"

namespace command_test {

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

} // namespace command_test
