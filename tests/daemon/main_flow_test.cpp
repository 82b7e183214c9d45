// The main flow's taking of an interrupt that the wait for a target event
// did not act on: the window between the wait's own look and the loop's is
// too short to hit through the built program, so the step is driven here.
#include <gtest/gtest.h>

#include "daemon_main/daemon_main.h"
#include "tests/commands/command_fixture.h"

namespace {

class Late_Interrupt : public command_test::Command_Test {
protected:
  void SetUp() override {
    Command_Test::SetUp();
    start_example("forever");
    // The program runs, as after a continue.
    Target_Cmds::Go(0, 0);
    console.Kind = EVENT_IO_WRITE;
    console.Code = 5;
  }
  // A Ctrl-C as the handler makes it.
  static void Interrupt() { Target_Cmds::Interrupt_Target(); }

  Target_Event console{};
};

TEST_F(Late_Interrupt, StopsTheProgramAndKeepsTheEvent) {
  Interrupt();
  ASSERT_TRUE(Shared_State.Interrupt_Pending);
  Daemon_Main::Take_Late_Interrupt(console, 0);
  EXPECT_EQ(Shared_State.Interrupt_Reason, PROCESS_SAVED_EVENT);
  EXPECT_EQ(Shared_State.Saved_Event.Kind, EVENT_IO_WRITE);
  EXPECT_EQ(Shared_State.Saved_Event.Code, 5);
  EXPECT_EQ(Shared_State.Stop_Information.Kind, EVENT_USER_INTERRUPT)
      << "a fresh stop to report";
  EXPECT_EQ(Shared_State.Stop_Information.Task_Id, Program_Task_Id);
  EXPECT_FALSE(Target_Cmds::The_Monitor().Armed()) << "the stop came in time";
}

TEST_F(Late_Interrupt, LeavesWhatTheWaitHandledAlone) {
  Interrupt();
  Shared_State.Interrupt_Reason = CONTINUE;
  Daemon_Main::Take_Late_Interrupt(console, 0);
  EXPECT_EQ(Shared_State.Interrupt_Reason, CONTINUE);
  EXPECT_EQ(Shared_State.Saved_Event.Kind, EVENT_NONE);
  EXPECT_EQ(Shared_State.Stop_Information.Kind, EVENT_NONE);
}

// A wait that failed with no answer from the target server (the client
// then gives an exit) brings no event to keep; one whose stop could not be
// completed (its task ended right after it) brings that stop.
TEST_F(Late_Interrupt, AfterAFailedWaitStopsTheProgramAndKeepsOnlyAStop) {
  struct Row {
    Target_Event_Kind kind;
    Interrupt_Reason_Kind reason;
    Target_Event_Kind kept;
  };
  const Row rows[] = {
      {EVENT_EXIT, CONTINUE, EVENT_NONE},
      {EVENT_BREAKPOINT, PROCESS_SAVED_EVENT, EVENT_BREAKPOINT},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.kind);
    Shared_State.Interrupt_Reason = NO_CONTROL_C;
    Shared_State.Saved_Event = {};
    Shared_State.Stop_Information = {};
    // Running again (a go forgets the interrupt dealt with before).
    Target_Cmds::Go(0, 0);
    Interrupt();
    Target_Event waited{};
    waited.Kind = row.kind;
    Daemon_Main::Take_Late_Interrupt(waited, -1);
    EXPECT_EQ(Shared_State.Interrupt_Reason, row.reason);
    EXPECT_EQ(Shared_State.Saved_Event.Kind, row.kept);
    EXPECT_EQ(Shared_State.Stop_Information.Kind, EVENT_USER_INTERRUPT);
    EXPECT_FALSE(Target_Cmds::The_Monitor().Armed());
  }
}

TEST_F(Late_Interrupt, DoesNothingWithoutAnInterrupt) {
  Daemon_Main::Take_Late_Interrupt(console, 0);
  EXPECT_EQ(Shared_State.Interrupt_Reason, NO_CONTROL_C);
  EXPECT_EQ(Shared_State.Saved_Event.Kind, EVENT_NONE);
}

} // namespace
