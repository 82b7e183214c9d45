// The run control over the simulated target in process, for what a run
// leaves behind that the built program does not show.
#include <gtest/gtest.h>

#include "common/run_options.h"
#include "run_timer/run_timer.h"
#include "runner/run_control.h"
#include "tests/commands/command_fixture.h"

namespace {

class Run_Control_On_Target : public command_test::Command_Test {
protected:
  void SetUp() override {
    Command_Test::SetUp();
    Run_Options.Program_Name = "target_runner";
    Run_Options.Executable_Name = command_test::example_path("hello.zef");
  }
  void TearDown() override {
    Run_Timer::Destroy();
    Run_Options.Program_Name.reset();
    Run_Options.Executable_Name.reset();
    Command_Test::TearDown();
  }
};

// A program whose first continue the target refuses never runs: its run
// ends at once, and neither an armed timer nor a running state is left to
// take a later interrupt, the timeout's or a Ctrl-C, as the program's. (The
// built program cannot show a timer left armed: until the next run arms
// its own, an interrupt finds nothing running, or only a download, whose
// request the next run drops.)
TEST_F(Run_Control_On_Target, ARefusedFirstContinueLeavesNoTimerArmed) {
  start_example("hello");
  simtarget::apply_description("fail-call wtxContextCont 1\n");
  Os_Run::Start_Timer(240);
  Run_Context context;
  context.Task_Id = Program_Task_Id;
  client_test::capture_output();
  const std::string printed =
      command_test::printed_by([&] { Run_Control::Run(1, context); });
  EXPECT_NE(client_test::captured_output().find("(wtxContextCont) failed"),
            std::string::npos);
  EXPECT_EQ(printed, "target_runner could not start " +
                         command_test::example_path("hello.zef") + "\n");
  EXPECT_FALSE(Os_Run::Timer_Armed());
  EXPECT_TRUE(Run_State == IDLE) << "an interrupt would find it running";
}

} // namespace
