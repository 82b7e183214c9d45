// Breakpoint commands over the client and the simulated target.
#include <gtest/gtest.h>

#include <string>

#include "commands/target_cmds.h"
#include "target_commands_fixture.h"

namespace {

using client_test::calls_named;
using client_test::captured_while;
using command_test::Program_Task_Test;

// Adds a raw four-byte read through Target_Cmds::Read_Memory, which must report status 0.
class BreakpointCommands : public Program_Task_Test {
protected:
  static uint32_t raw_word_at(uint32_t address) {
    uint32_t word = 0;
    int32_t count = 4;
    EXPECT_EQ(Target_Cmds::Read_Memory(address, count, &word), 0);
    return word;
  }
};

TEST_F(BreakpointCommands, APlantedBreakpointStopsTheProgramUntilRemoved) {
  const uint32_t skip = symbol("skip");
  uint32_t instruction = 0;
  // Set_Breakpoint reports the instruction word it found at the address. That word must equal what
  // memory holds there.
  ASSERT_EQ(Target_Cmds::Set_Breakpoint(skip, instruction), 0);
  EXPECT_EQ(instruction, raw_word_at(skip)) << "the word as it stands, raw";
  Target_Event stop;
  EXPECT_EQ(run_to_stop(task_, &stop), "first\n");
  EXPECT_EQ(pc_of(task_), skip);

  // Removal must issue exactly one wtxEventpointDelete. The program then runs on to its exit,
  // printing the rest.
  ASSERT_EQ(Target_Cmds::Remove_Breakpoint(skip, 0), 0);
  EXPECT_EQ(calls_named("wtxEventpointDelete").size(), 1u);
  EXPECT_EQ(run_to_stop(task_, &stop), "second\n");
  EXPECT_EQ(stop.Kind, EVENT_EXIT);

  // An address of 0x10 is refused with status -1.
  captured_while(
      [&] { EXPECT_EQ(Target_Cmds::Set_Breakpoint(0x10, instruction), -1); });
}

TEST_F(BreakpointCommands, TheDataBreakpointIsOneAtATime) {
  const uint32_t count = symbol("count");
  ASSERT_EQ(Target_Cmds::Set_Data_Breakpoint(count, 7, 9), 0);
  EXPECT_EQ(calls_named("wtxHwBreakpointAdd"),
            std::vector<std::string>{"wtxHwBreakpointAdd {3 0 0} " +
                                     std::to_string(count) + " 3"});
  // While one data breakpoint is set, a second is refused with -1. Once it is removed, removing
  // again fails and setting succeeds.
  captured_while(
      [&] { EXPECT_EQ(Target_Cmds::Set_Data_Breakpoint(count, 0, 0), -1); });
  EXPECT_EQ(Target_Cmds::Remove_Data_Breakpoint(), 0);
  captured_while([&] { EXPECT_EQ(Target_Cmds::Remove_Data_Breakpoint(), -1); });
  EXPECT_EQ(Target_Cmds::Set_Data_Breakpoint(count, 0, 0), 0);
}

} // namespace
