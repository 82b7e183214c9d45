// Shared ground of the command layer's tests: a fresh simulated target, a
// fresh client and a freshly started command layer for every test, attached
// to "sim" through Target_Cmds::Initialize; helpers to download the example
// programs, start them and read what the target was asked.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "layer_state.h"
#include "tests/target_client/client_fixture.h"

namespace command_test {

using client_test::calls_named;
using client_test::example_path;

// Not attached: the layer started up, the target name "sim" set.
class Detached_Command_Test : public client_test::Detached_Client_Test {
protected:
  void SetUp() override {
    client_test::Detached_Client_Test::SetUp();
    start_layer();
  }
  void TearDown() override {
    stop_layer();
    client_test::Detached_Client_Test::TearDown();
  }
};

// Attached to "sim" through the layer, with an empty call log.
class Command_Test : public Detached_Command_Test {
protected:
  void SetUp() override {
    Detached_Command_Test::SetUp();
    Target_Configuration_Record config;
    ASSERT_NO_THROW(Target_Cmds::Initialize(config));
    simtarget::clear_call_log();
  }

  // Downloads an example program ("hello" for hello.zef, loaded as
  // hello.omf) through the layer; gives the status.
  static int32_t download(const std::string &name) {
    Target_Cmds::Load_Words words;
    return Target_Cmds::Download(example_path(name + ".zef"), false, true,
                                 words);
  }

  // Downloads an example and starts it at __start with the arguments given,
  // its task the program task; the console connected as the runner does.
  void start_example(const std::string &name,
                     const std::vector<std::string> &arguments = {}) {
    ASSERT_EQ(0, download(name));
    ASSERT_EQ(0, Target_Cmds::Set_Program_Arguments(-1, nullptr, 0));
    for (const std::string &argument : arguments)
      ASSERT_EQ(0, Target_Cmds::Set_Program_Arguments(1, argument.c_str(),
                                                      argument.size() + 1));
    int32_t task = 0;
    ASSERT_EQ(0, Target_Cmds::Start_Program("__start", false, task));
    Program_Task_Id = task;
    simtarget::clear_call_log();
  }

  // Waits for events until one that is not a console request (or a failed
  // wait) comes; gives its status. Host input is not served.
  static int32_t wait_for_stop(Target_Event &event) {
    for (int poll = 0; poll < 2000; ++poll) {
      const int32_t status = Target_Cmds::Wait_For_Event(event);
      if (status != 0 || event.Kind != EVENT_IO_READ)
        return status;
    }
    ADD_FAILURE() << "no stop came";
    return -1;
  }
};

} // namespace command_test
