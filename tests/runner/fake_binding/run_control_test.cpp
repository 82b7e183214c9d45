// The run control's paths that the simulated target cannot provoke: every
// kind of event, a failed wait, and an interrupt that comes after the wait
// has last looked for one. Over the recording fake binding.
#include <gtest/gtest.h>

#include "commands/target_cmds.h"
#include "common/run_options.h"
#include "common/shared_state.h"
#include "fixtures/fake_binding.h"
#include "run_timer/run_timer.h"
#include "runner/run_control.h"

namespace {

// Only kind, code and pc are filled; every other field of the event stays value-initialized, so pc
// is 0 unless given.
Target_Event event_of(Target_Event_Kind kind, int32_t code = 0,
                      uint32_t pc = 0) {
  Target_Event event{};
  event.Kind = kind;
  event.Code = code;
  event.Pc = pc;
  return event;
}

// Builds the reply the fake binding gives for one scripted call: a result code and, when given,
// the event that call reports.
Fake_Binding::Reply answer(int32_t result,
                           std::optional<Target_Event> event = {}) {
  Fake_Binding::Reply reply;
  reply.result = result;
  reply.event = event;
  return reply;
}

class RunControl : public ::testing::Test {
protected:
  // Run_Control reads the globals Run_Options and Shared_State, so each is put back here; the last
  // test calls SetUp again per case so every case starts from the same state.
  void SetUp() override {
    Fake_Binding::Reset();
    Run_Options.Program_Name = "tr";
    Run_Options.Verbose = true;
    Run_Options.Benchmark = false;
    Run_Options.Start_And_Quit = false;
    Run_Options.Timed_Out = false;
    Shared_State.Interrupt_Pending = false;
    Shared_State.Interrupt_Reason = NO_CONTROL_C;
    Shared_State.Exe_Data_Written = false;
    Shared_State.Stop_Information = Target_Event{};
    context = Run_Context{};
    // In decimal this is 14745664, the id the expected vw_set_io_mode calls carry.
    context.Task_Id = 0x00E10040;
  }
  // The run timer is destroyed whether or not a run armed it, so no timer carries into the next
  // test.
  void TearDown() override { Run_Timer::Destroy(); }

  // Calls of this in a row give the run its wait events in that order.
  void wait_gives(int32_t result, Target_Event event) {
    Fake_Binding::Script("vw_wait_for_event", answer(result, event));
  }

  // The run starts at address 0x1000; only what it prints to standard output is returned.
  std::string run() {
    testing::internal::CaptureStdout();
    Run_Control::Run(0x1000, context);
    return testing::internal::GetCapturedStdout();
  }

  Run_Context context;
};

// The breakpoint's continue gets -1 and prints the GO failure; exception code 0x700 prints as
// 1792; the user interrupt prints as a timeout because Timed_Out is set before run() starts.
TEST_F(RunControl, EachKindOfEventAsTheTableSays) {
  wait_gives(0, event_of(EVENT_DATA_BREAKPOINT, 60));
  wait_gives(0, event_of(EVENT_BREAKPOINT, 20));
  wait_gives(0, event_of(EVENT_PROCESSOR_EXCEPTION, 0x700));
  Run_Options.Timed_Out = true;
  wait_gives(0, event_of(EVENT_USER_INTERRUPT));
  wait_gives(0, event_of(EVENT_EXIT));
  Fake_Binding::Script("vw_continue", answer(0));  // the start
  Fake_Binding::Script("vw_continue", answer(-1)); // after the breakpoint
  EXPECT_EQ(run(),
            "tr : unknown signal from TDM:  6 at pc: 0\n"
            "tr Target \"GO\" failed at pc: 0\n"
            "tr : unexpected target signal: processor exception number  1792"
            " at pc: 0\n"
            "\ntr timed out\n   use -T option to change timeout interval\n"
            "\ntr completed normally\n");
  EXPECT_EQ(Program_Task_Id, 0x00E10040);
  // Three continues are counted, one more than the two scripted replies.
  EXPECT_EQ(Fake_Binding::Calls_Of("vw_continue").size(), 3u);
  // Both I/O mode calls carry the task id, and the one with 0 must come before the one with -1.
  EXPECT_TRUE(Fake_Binding::Called_In_Order(
      {"vw_set_io_mode -1 0 14745664 0", "vw_set_io_mode -1 -1 14745664 0"}));
}

TEST_F(RunControl, UserInterruptStopEndsTheRunUnlessTimedOut) {
  wait_gives(0, event_of(EVENT_USER_INTERRUPT));
  EXPECT_EQ(run(), "tr stopped by user interrupt at pc: 0\n"
                   "\ntr completed normally\n");
}

TEST_F(RunControl, FailedWaitEndsTheRunAndDisarmsTheTimer) {
  Os_Run::Start_Timer(100);
  wait_gives(-1, event_of(EVENT_EXIT));
  // A failed wait prints only its failure; no completion line follows.
  EXPECT_EQ(run(), "Target \"WAIT\" failed\n");
  EXPECT_FALSE(Os_Run::Timer_Armed());
}

TEST_F(RunControl, EveryOtherEndDisarmsTheTimerToo) {
  Os_Run::Start_Timer(100);
  wait_gives(0, event_of(EVENT_EXIT));
  run();
  EXPECT_FALSE(Os_Run::Timer_Armed());
}

TEST_F(RunControl, StartAndQuitWaitsForNoEvent) {
  Run_Options.Start_And_Quit = true;
  EXPECT_EQ(run(), "\ntr completed normally\n");
  EXPECT_TRUE(Fake_Binding::Calls_Of("vw_wait_for_event").empty());
  EXPECT_EQ(Fake_Binding::Calls_Of("vw_continue").size(), 1u);
}

TEST_F(RunControl, InterruptFoundAfterTheWait) {
  // The stop the interrupt makes: pc 0xABC, raw target order.
  Target_Event stop = event_of(EVENT_USER_INTERRUPT, 0, 0xBC0A0000);
  struct Case {
    Interrupt_Reason_Kind reason;
    Target_Event_Kind brought;
    bool stopped_here;
    std::string output;
  };
  const Case cases[] = {
      // The wait stopped the program itself.
      {CONTINUE, EVENT_NONE, false,
       "tr stopped by user interrupt at pc: 777\n\ntr completed normally\n"},
      {PROCESS_SAVED_EVENT, EVENT_IO_WRITE, false,
       "tr stopped by user interrupt at pc: 777\n\ntr completed normally\n"},
      // The interrupt came after the wait had looked.
      {NO_CONTROL_C, EVENT_IO_READ, true,
       "tr stopped by user interrupt at pc: ABC\n\ntr completed normally\n"},
      {NO_CONTROL_C, EVENT_EXIT, false, "\ntr completed normally\n"},
  };
  for (const auto &c : cases) {
    // Resetting the binding's script here keeps a reply an earlier case left unused from answering
    // this one.
    SetUp();
    // The pc the wait already recorded; the first two cases print it as 777.
    Shared_State.Stop_Information = event_of(EVENT_USER_INTERRUPT, 0, 0x777);
    Fake_Binding::Script("vw_control_c_from_user", answer(0, stop));
    Shared_State.Interrupt_Pending = true;
    Shared_State.Interrupt_Reason = c.reason;
    // With NO_CONTROL_C, an I/O read brought back by the wait leads to the stop here, while an
    // exit ends the run with no stop line.
    context.Event = event_of(c.brought);
    testing::internal::CaptureStdout();
    Run_Control::End_By_Interrupt_After_Wait(context);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.output);
    // The stop call is made only in the case that prints pc ABC.
    EXPECT_EQ(Fake_Binding::Calls_Of("vw_control_c_from_user").size(),
              c.stopped_here ? 1u : 0u);
  }
}

} // namespace
