// Ground of the end-to-end tests: the real command layer attached to the
// simulated target, data collection installed in it as the programs do at
// start-up, the example programs, and a fresh working directory.
#pragma once

#include "collect/data_collection.h"
#include "collect_fixture.h"
#include "tests/commands/command_fixture.h"

namespace collect_test {

class Collect_E2e_Test : public command_test::Command_Test {
protected:
  void SetUp() override {
    Command_Test::SetUp();
    reset_collect_state(environment);
    Install_Data_Collection_Hooks();
    work.emplace();
  }
  void TearDown() override {
    work.reset();
    reset_collect_state(environment);
    Command_Test::TearDown();
  }

  // The example's image, as the runner is given it.
  static std::string image(const std::string &name) {
    return command_test::example_path(name + ".zef");
  }

  // Starts the downloaded example and lets it run to its end.
  void run_to_exit(const std::string &name) {
    ASSERT_EQ(0, Target_Cmds::Set_Program_Arguments(-1, nullptr, 0));
    int32_t task = 0;
    ASSERT_EQ(0, Target_Cmds::Start_Program("__start", false, task));
    Program_Task_Id = task;
    ASSERT_EQ(0, Target_Cmds::Go(0, 0));
    Target_Event event;
    testing::internal::CaptureStdout();
    const int32_t status = wait_for_stop(event);
    const std::string console = testing::internal::GetCapturedStdout();
    ASSERT_EQ(0, status);
    ASSERT_EQ(EVENT_EXIT, event.Kind);
    EXPECT_EQ(name + " program done\n", console);
  }

  static std::vector<uint8_t> target_bytes(const std::string &symbol,
                                           int32_t count) {
    uint32_t address = 0;
    EXPECT_EQ(0, Target_Cmds::Get_Symbol(symbol, address)) << symbol;
    std::vector<uint8_t> bytes(std::size_t(count), 0);
    int32_t got = count;
    EXPECT_EQ(0, Target_Cmds::Read_Memory(address, got, bytes.data()));
    return bytes;
  }

  static uint32_t target_word(const std::string &symbol) {
    const std::vector<uint8_t> b = target_bytes(symbol, 4);
    return uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 |
           b[3];
  }

  Scoped_Environment environment;
  std::optional<Scoped_Work_Directory> work;
};

} // namespace collect_test
