// Go, Step and the event wait, and interrupt requests, through the client and
// the simulated target.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "command_fixture.h"
#include "commands/target_cmds_internal.h"
#include "common/target_conversions.h"
#include "target_client/vw_binding.h"

namespace {

using command_test::Command_Test;
using command_test::printed_by;

constexpr uint32_t Forever_Text = 0x00130000;

class Run_Control_Test : public Command_Test {
protected:
  static uint32_t symbol(const char *name) {
    uint32_t value = 0;
    EXPECT_EQ(0, Target_Cmds::Get_Symbol(name, value)) << name;
    return value;
  }

  // Plants a breakpoint for every task at the symbol; gives its address.
  static uint32_t break_at(const char *name) {
    const uint32_t address = symbol(name);
    uint32_t instruction = 0;
    EXPECT_EQ(0, Vw_Binding::vw_set_breakpoint(address, 0, &instruction));
    return address;
  }

  // The four bytes at the address, raw, as an event carries them.
  static uint32_t instruction_at(uint32_t address) {
    uint8_t bytes[4] = {};
    uint32_t length = 4;
    EXPECT_EQ(0, Vw_Target::vw_read_target_memory(address, &length, bytes));
    uint32_t raw = 0;
    std::memcpy(&raw, bytes, 4);
    return raw;
  }

  // Lets the started program run into its forever loop.
  void run_forever() {
    start_example("forever");
    ASSERT_EQ(0, Target_Cmds::Go(0, 0));
    Target_Event event;
    for (int poll = 0; poll < 5; ++poll)
      ASSERT_EQ(0, Target_Cmds::Wait_For_Event(event));
    ASSERT_EQ(EVENT_IO_READ, event.Kind);
  }
};

TEST_F(Run_Control_Test, AProgramRunsToItsExit) {
  start_example("hello");
  EXPECT_EQ(0, Target_Cmds::Go(0x1234, 0));
  EXPECT_EQ(RUNNING, Run_State);
  Target_Event event;
  std::string printed;
  printed = printed_by([&] { EXPECT_EQ(0, wait_for_stop(event)); });
  EXPECT_EQ("Hello from the target\n", printed);
  EXPECT_EQ(EVENT_EXIT, event.Kind);
  EXPECT_EQ(0u, event.Pc);
  EXPECT_EQ(0u, event.Instruction);
  EXPECT_EQ(IDLE, Run_State);
}

TEST_F(Run_Control_Test, AStopIsABreakpointUnlessItEndsAStep) {
  start_example("hello");
  const uint32_t main_address = break_at("main");
  ASSERT_EQ(0, Target_Cmds::Go(0, 0));
  Target_Event event;
  ASSERT_EQ(0, wait_for_stop(event));
  EXPECT_EQ(EVENT_BREAKPOINT, event.Kind);
  EXPECT_EQ(Program_Task_Id, event.Task_Id);
  EXPECT_EQ(main_address, event.Pc);
  EXPECT_EQ(instruction_at(main_address), event.Instruction);
  EXPECT_EQ(IDLE, Run_State);

  ASSERT_EQ(0, Target_Cmds::Step(main_address, 0));
  EXPECT_EQ(RUNNING, Run_State);
  ASSERT_EQ(0, wait_for_stop(event));
  EXPECT_EQ(EVENT_STEP_DONE, event.Kind);
  EXPECT_GT(event.Pc, main_address);
  EXPECT_EQ(instruction_at(event.Pc), event.Instruction);
}

TEST_F(Run_Control_Test, ClientFailuresStillSetTheRunState) {
  start_example("hello");
  Target_Cmds::Quit(); // the client refuses every call now
  Target_Cmds::Stepping = false;
  Run_State = IDLE;
  EXPECT_EQ(-1, Target_Cmds::Step(0, 0));
  EXPECT_EQ(RUNNING, Run_State);
  EXPECT_TRUE(Target_Cmds::Stepping);
  Run_State = IDLE;
  EXPECT_EQ(-1, Target_Cmds::Go(0, 0));
  EXPECT_EQ(RUNNING, Run_State);
  EXPECT_FALSE(Target_Cmds::Stepping);
}

TEST_F(Run_Control_Test, AFailedWaitEndsAsAnExit) {
  start_example("hello");
  simtarget::apply_description("no-event-descriptor 1\n");
  Target_Event event;
  int32_t status = 0;
  EXPECT_EQ("Orvo daemon: eventDesc is NULL\n",
            printed_by([&] { status = Target_Cmds::Wait_For_Event(event); }));
  EXPECT_EQ(-1, status);
  EXPECT_EQ(EVENT_EXIT, event.Kind);
  EXPECT_EQ(IDLE, Run_State);
}

TEST_F(Run_Control_Test,
       AnUnreadableInstructionFailsTheWaitWithTheStopComplete) {
  start_example("hello");
  const uint32_t main_address = break_at("main");
  ASSERT_EQ(0, Target_Cmds::Go(0, 0));
  simtarget::apply_description("fail-call wtxMemRead 1\n");
  Target_Event event;
  EXPECT_EQ(-1, wait_for_stop(event));
  EXPECT_EQ(EVENT_BREAKPOINT, event.Kind);
  EXPECT_EQ(main_address, event.Pc);
  EXPECT_EQ(0u, event.Instruction);
}

TEST_F(Run_Control_Test, StepNarrowsTheRangeAtItsHighEnd) {
  struct Case {
    uint32_t address;
    uint32_t low, high;
    bool over_calls;
  };
  const Case cases[] = {
      {0x1040, 0x1040, 0x1040, false},
      {0x1010, 0x1010, 0x1040, true},
  };
  for (const Case &c : cases) {
    Step_Range::Set(0x1000, 0x1040, true);
    printed_by([&] { Target_Cmds::Step(c.address, 0); }); // no program here
    EXPECT_EQ(c.low, Step_Range::Low());
    EXPECT_EQ(c.high, Step_Range::High());
    EXPECT_EQ(c.over_calls, Step_Range::Step_Over_Calls());
  }
}

TEST_F(Run_Control_Test, InterruptRequestsFollowTheRunState) {
  Run_State = IDLE;
  EXPECT_EQ("", printed_by([] { Target_Cmds::Interrupt_Target(); }));
  EXPECT_FALSE(Shared_State.Interrupt_Pending);
  EXPECT_FALSE(Target_Cmds::The_Monitor().Armed());

  Run_State = LOADING;
  Target_Cmds::Interrupt_Target();
  EXPECT_TRUE(Shared_State.Interrupt_Pending);
  EXPECT_FALSE(Target_Cmds::The_Monitor().Armed());

  Shared_State.Interrupt_Pending = false;
  Run_State = RUNNING;
  EXPECT_EQ("", printed_by([] { Target_Cmds::Interrupt_Target(); }));
  EXPECT_TRUE(Shared_State.Interrupt_Pending);
  EXPECT_TRUE(Target_Cmds::The_Monitor().Armed());
  // A second request while the first is pending does not arm again (which
  // would wait for the first to run out).
  EXPECT_EQ("awaiting response from vxWorks\n",
            printed_by([] { Target_Cmds::Interrupt_Target(); }));
  EXPECT_TRUE(Target_Cmds::The_Monitor().Armed());
}

TEST_F(Run_Control_Test,
       AnInterruptDuringIgnoredEventsStopsTheProgramAndContinues) {
  run_forever();
  Target_Cmds::Interrupt_Target();
  simtarget::apply_description("event \"CTX_START 3 0\"\n");
  Target_Event event;
  EXPECT_EQ(0, Target_Cmds::Wait_For_Event(event));
  EXPECT_EQ(EVENT_NONE, event.Kind);
  EXPECT_EQ(CONTINUE, Shared_State.Interrupt_Reason);
  EXPECT_EQ(RUNNING, Run_State);
  const Target_Event &stop = Shared_State.Stop_Information;
  EXPECT_EQ(EVENT_USER_INTERRUPT, stop.Kind);
  EXPECT_EQ(Program_Task_Id, stop.Task_Id);
  EXPECT_EQ(Forever_Text, stop.Pc & 0xFFFF0000u) << std::hex << stop.Pc;
  EXPECT_FALSE(Target_Cmds::The_Monitor().Armed());
  // Only its owner clears the request.
  EXPECT_TRUE(Shared_State.Interrupt_Pending);
}

TEST_F(Run_Control_Test, AnInterruptWithNothingPendingKeepsTheEventForLater) {
  run_forever();
  Target_Cmds::Interrupt_Target();
  Target_Event event;
  EXPECT_EQ(0, Target_Cmds::Wait_For_Event(event));
  EXPECT_EQ(EVENT_IO_READ, event.Kind);
  EXPECT_EQ(PROCESS_SAVED_EVENT, Shared_State.Interrupt_Reason);
  EXPECT_EQ(EVENT_IO_READ, Shared_State.Saved_Event.Kind);
  EXPECT_EQ(EVENT_USER_INTERRUPT, Shared_State.Stop_Information.Kind);
  EXPECT_EQ(Forever_Text, Shared_State.Stop_Information.Pc & 0xFFFF0000u);
  EXPECT_FALSE(Target_Cmds::The_Monitor().Armed());
}

// A request recorded while loading never armed the monitor: acting on it
// must not wait for a monitor that is idle.
TEST_F(Run_Control_Test, ARequestFromTheLoadIsActedOnWithoutWaiting) {
  start_example("forever");
  // As if the request had come while the program was still loading.
  Run_State = LOADING;
  Target_Cmds::Interrupt_Target();
  ASSERT_EQ(0, Target_Cmds::Go(0, 0));
  Target_Event event;
  ASSERT_EQ(0, Target_Cmds::Wait_For_Event(event));
  EXPECT_EQ(PROCESS_SAVED_EVENT, Shared_State.Interrupt_Reason);
  EXPECT_EQ(EVENT_USER_INTERRUPT, Shared_State.Stop_Information.Kind);
  Target_Cmds::Control_C_From_User();
  Target_Cmds::Stop_Monitor();
  EXPECT_FALSE(Target_Cmds::The_Monitor().Armed());
}

// A program that only asks for console service never passes through IDLE,
// where an interrupt request would be dropped, however often it is polled.
TEST_F(Run_Control_Test, ConsoleRequestsNeverMakeTheProgramIdle) {
  run_forever();
  std::atomic<bool> polled_enough{false};
  std::atomic<bool> seen_idle{false};
  std::thread watcher([&] {
    while (!polled_enough)
      if (Run_State == IDLE)
        seen_idle = true;
  });
  Target_Event event;
  for (int poll = 0; poll < 10000; ++poll)
    if (Target_Cmds::Wait_For_Event(event) != 0 || event.Kind != EVENT_IO_READ)
      break;
  polled_enough = true;
  watcher.join();
  EXPECT_EQ(EVENT_IO_READ, event.Kind);
  EXPECT_FALSE(seen_idle);
}

// A request is kept until a wait has acted on it, whenever it came: while
// the program was downloaded, while it was started, or once it ran. The
// caller's forgetting before the wait leaves it; once the program has been
// stopped for it, forgetting clears it.
enum class Request_Made { While_Loading, While_Starting, Once_Running };

class Kept_Request_Test : public Run_Control_Test,
                          public ::testing::WithParamInterface<Request_Made> {};

TEST_P(Kept_Request_Test, IsForgottenOnlyOnceTheProgramWasStoppedForIt) {
  start_example("forever");
  switch (GetParam()) {
  case Request_Made::While_Loading:
    Run_State = LOADING;
    Target_Cmds::Interrupt_Target();
    Run_State = IDLE;
    break;
  case Request_Made::While_Starting:
    Target_Cmds::Open_Run_Window();
    Target_Cmds::Interrupt_Target();
    break;
  case Request_Made::Once_Running:
    break;
  }
  ASSERT_EQ(0, Target_Cmds::Go(0, 0));
  if (GetParam() == Request_Made::Once_Running)
    Target_Cmds::Interrupt_Target();
  Target_Cmds::Forget_Answered_Interrupt();
  ASSERT_TRUE(Shared_State.Interrupt_Pending);

  Target_Event event;
  ASSERT_EQ(0, Target_Cmds::Wait_For_Event(event));
  EXPECT_NE(NO_CONTROL_C, Shared_State.Interrupt_Reason);
  EXPECT_EQ(EVENT_USER_INTERRUPT, Shared_State.Stop_Information.Kind);
  EXPECT_FALSE(Target_Cmds::The_Monitor().Armed());
  Target_Cmds::Forget_Answered_Interrupt();
  EXPECT_FALSE(Shared_State.Interrupt_Pending);
}

INSTANTIATE_TEST_SUITE_P(Times, Kept_Request_Test,
                         ::testing::Values(Request_Made::While_Loading,
                                           Request_Made::While_Starting,
                                           Request_Made::Once_Running));

// The target server holds the poll longer than the monitor waits: the
// monitor reports it once, and the request can be made again.
class Unanswered_Interrupt_Test : public Run_Control_Test,
                                  public ::testing::WithParamInterface<int> {};

TEST_P(Unanswered_Interrupt_Test, IsReportedOnceAndCleared) {
  Target_Cmds::monitor_limit_ms = GetParam();
  run_forever();
  simtarget::apply_description("delay-call wtxEventGet 1 " +
                               std::to_string(GetParam() + 1000) + "\n");
  Target_Event event;
  const std::string printed = printed_by([&] {
    Target_Cmds::Interrupt_Target();
    EXPECT_EQ(0, Target_Cmds::Wait_For_Event(event));
  });
  EXPECT_EQ("VxWorks is not responding to interrupt\n", printed);
  EXPECT_FALSE(Shared_State.Interrupt_Pending);
  EXPECT_EQ(EVENT_IO_READ, event.Kind);
  EXPECT_EQ(NO_CONTROL_C, Shared_State.Interrupt_Reason);
  EXPECT_FALSE(Target_Cmds::The_Monitor().Armed());
  EXPECT_EQ("", printed_by([] { Target_Cmds::Interrupt_Target(); }));
  EXPECT_TRUE(Target_Cmds::The_Monitor().Armed());
}

// The real limit once, a short one for the rest.
INSTANTIATE_TEST_SUITE_P(Limits, Unanswered_Interrupt_Test,
                         ::testing::Values(200, 5000));

} // namespace
