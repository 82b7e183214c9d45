// Run control over the recording binding: the events the simulated target
// never sends (a change of the current task) and what the layer hands the
// client that the client does not show.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "common/target_conversions.h"
#include "fixtures/fake_binding.h"
#include "tests/commands/layer_state.h"

namespace {

using Fake_Binding::Called_In_Order;
using Fake_Binding::Reply;

class Fake_Binding_Test : public ::testing::Test {
protected:
  void SetUp() override {
    Fake_Binding::Reset();
    command_test::start_layer();
  }
  void TearDown() override {
    command_test::stop_layer();
    Fake_Binding::Reset();
  }

  static Reply event_reply(Target_Event_Kind kind, int32_t task,
                           int32_t code = 0) {
    Target_Event event;
    event.Kind = kind;
    event.Task_Id = task;
    event.Code = code;
    Reply reply;
    reply.event = event;
    return reply;
  }

  // The next stop's pc (as the client reads it, raw) and instruction bytes.
  static void script_stop_at(uint32_t pc, std::vector<uint8_t> instruction) {
    Reply pc_reply;
    pc_reply.result =
        static_cast<int32_t>(Target_Conversions::To_Target_Address(pc));
    Fake_Binding::Script("vw_read_register", pc_reply);
    Reply memory;
    memory.bytes = std::move(instruction);
    Fake_Binding::Script("vw_read_target_memory", memory);
  }
};

TEST_F(Fake_Binding_Test, ATaskChangeMovesTheWaitToTheNewTask) {
  Program_Task_Id = 5;
  Fake_Binding::Script("vw_wait_for_event",
                       event_reply(EVENT_TASK_CHANGED, 0x77));
  Fake_Binding::Script("vw_wait_for_event",
                       event_reply(EVENT_STEP_DONE, 0x77, 20));
  script_stop_at(0x00101010, {0x7D, 0x82, 0x10, 0x08});
  Target_Event event;
  EXPECT_EQ(0, Target_Cmds::Wait_For_Event(event));
  EXPECT_EQ(0x77, Program_Task_Id);
  EXPECT_EQ(EVENT_BREAKPOINT, event.Kind);
  EXPECT_EQ(0x77, event.Task_Id);
  EXPECT_EQ(0x00101010u, event.Pc);
  const uint8_t expected[4] = {0x7D, 0x82, 0x10, 0x08};
  EXPECT_EQ(0, std::memcmp(&event.Instruction, expected, 4));
  EXPECT_EQ(IDLE, Run_State);
  EXPECT_TRUE(Called_In_Order({"vw_wait_for_event 5", "vw_wait_for_event 119",
                               "vw_read_register 119 32",
                               "vw_read_target_memory 1052688 4"}));
  EXPECT_EQ(2u, Fake_Binding::Calls_Of("vw_wait_for_event").size());
}

// A stop the client could not make (no connection) leaves the record as it
// was, its pc in host order still; a stop it made gives a host-order pc.
TEST_F(Fake_Binding_Test, OnlyAStopTheClientMadeHasItsPcTurned) {
  Program_Task_Id = 5;
  Target_Event made;
  made.Kind = EVENT_USER_INTERRUPT;
  made.Task_Id = 5;
  made.Pc = Target_Conversions::To_Target_Address(0x00101010);
  Reply stopped;
  stopped.event = made;
  Fake_Binding::Script("vw_control_c_from_user", stopped);
  Target_Cmds::Control_C_From_User();
  EXPECT_EQ(0x00101010u, Shared_State.Stop_Information.Pc);

  Reply not_reached;
  not_reached.result = -1;
  Fake_Binding::Script("vw_control_c_from_user", not_reached);
  Target_Cmds::Control_C_From_User();
  EXPECT_EQ(0x00101010u, Shared_State.Stop_Information.Pc);
  EXPECT_EQ(2u, Fake_Binding::Calls_Of("vw_control_c_from_user").size());
}

// The client turns a stop at the task activation breakpoint into an ignored
// event: the wait polls again with the record as the last poll left it.
TEST_F(Fake_Binding_Test, AnIgnoredStopIsPolledPastWithoutClearingTheRecord) {
  Program_Task_Id = 5;
  Target_Event ignored;
  ignored.Kind = EVENT_NONE;
  ignored.Task_Id = 5;
  ignored.Code = 20;
  ignored.Extra[0] = 99;
  Reply reply;
  reply.event = ignored;
  Fake_Binding::Script("vw_wait_for_event", reply);
  Target_Event event;
  EXPECT_EQ(0, Target_Cmds::Wait_For_Event(event));
  EXPECT_EQ(EVENT_IO_READ, event.Kind);
  EXPECT_EQ(20, event.Code);
  EXPECT_EQ(99u, event.Extra[0]);
  EXPECT_EQ(RUNNING, Run_State);
  EXPECT_EQ(2u, Fake_Binding::Calls_Of("vw_wait_for_event").size());
}

// A wait that gives its caller turns comes back once its turn has passed
// while the target brought only what the wait passes over: the program's
// output and events of no concern (both EVENT_NONE from the client) and a
// change of task, which the simulated target never sends. The program runs
// on; an interrupt pending at that moment is acted on instead.
struct Turn_Case {
  const char *name;
  std::vector<Target_Event_Kind> events;
  bool interrupt_pending;
  int32_t status;
  std::size_t polls;
  int32_t task_after;
  Interrupt_Reason_Kind reason;
};

class Turn_Test : public Fake_Binding_Test,
                  public ::testing::WithParamInterface<Turn_Case> {};

TEST_P(Turn_Test, ComesWithoutAnEventForTheCaller) {
  const Turn_Case &turn = GetParam();
  Program_Task_Id = 5;
  for (Target_Event_Kind kind : turn.events)
    Fake_Binding::Script("vw_wait_for_event", event_reply(kind, 0x77));
  Shared_State.Interrupt_Pending = turn.interrupt_pending;
  Target_Event event;
  EXPECT_EQ(turn.status,
            Target_Cmds::Wait_For_Event(event, std::chrono::milliseconds(0)));
  EXPECT_EQ(EVENT_NONE, event.Kind);
  EXPECT_EQ(RUNNING, Run_State);
  EXPECT_EQ(turn.polls, Fake_Binding::Calls_Of("vw_wait_for_event").size());
  EXPECT_EQ(turn.task_after, Program_Task_Id);
  EXPECT_EQ(turn.reason, Shared_State.Interrupt_Reason);
  EXPECT_EQ(turn.interrupt_pending,
            !Fake_Binding::Calls_Of("vw_control_c_from_user").empty());
}

INSTANTIATE_TEST_SUITE_P(
    Waits, Turn_Test,
    ::testing::Values(Turn_Case{"OutputOrAnIgnoredEvent",
                                {EVENT_NONE, EVENT_STEP_DONE},
                                false,
                                Target_Cmds::Caller_Turn,
                                1,
                                5,
                                NO_CONTROL_C},
                      Turn_Case{"ATaskChange",
                                {EVENT_TASK_CHANGED, EVENT_STEP_DONE},
                                false,
                                Target_Cmds::Caller_Turn,
                                1,
                                0x77,
                                NO_CONTROL_C},
                      Turn_Case{"AnInterruptFirst",
                                {EVENT_NONE, EVENT_STEP_DONE},
                                true,
                                0,
                                1,
                                5,
                                CONTINUE}),
    [](const ::testing::TestParamInfo<Turn_Case> &info) {
      return std::string(info.param.name);
    });

// The simulated target cannot stop a task at a breakpoint between a step
// and a download without a resume in between.
TEST_F(Fake_Binding_Test, AfterADownloadAStopIsABreakpoint) {
  Program_Task_Id = 5;
  ASSERT_EQ(0, Target_Cmds::Step(0x1000, 0));
  Target_Cmds::Load_Words words;
  ASSERT_EQ(0, Target_Cmds::Download("prog", false, true, words));
  EXPECT_EQ(1, words.Start_Word);
  Fake_Binding::Script("vw_wait_for_event",
                       event_reply(EVENT_STEP_DONE, 5, 20));
  script_stop_at(0x1004, {0x60, 0, 0, 0});
  Target_Event event;
  EXPECT_EQ(0, Target_Cmds::Wait_For_Event(event));
  EXPECT_EQ(EVENT_BREAKPOINT, event.Kind);
}

TEST_F(Fake_Binding_Test, ARepeatedDownloadHandsOnTheFirstAddresses) {
  Reply loaded;
  loaded.words = {0x00100000, 0x00108000, 0x00109000};
  Fake_Binding::Script("vw_download", loaded);
  Reply elsewhere;
  elsewhere.words = {0x00200000, 0x00208000, 0x00209000};
  Fake_Binding::Script("vw_download", elsewhere);
  Target_Cmds::Load_Words words;
  ASSERT_EQ(0, Target_Cmds::Download("prog.zef", true, true, words));
  ASSERT_EQ(0, Target_Cmds::Download("prog.zef", false, false, words));
  EXPECT_TRUE(Called_In_Order(
      {"vw_download \"prog.omf\" 4294967295 4294967295 4294967295 1",
       "vw_download \"prog.omf\" 1048576 1081344 1085440 1"}));
}

TEST_F(Fake_Binding_Test, IoModeTellsWhetherStandardOutputIsATerminal) {
  ASSERT_EQ(0, std::fflush(stdout));
  const int saved = ::dup(STDOUT_FILENO);
  const auto with_stdout_on = [&](int fd) {
    ::dup2(fd, STDOUT_FILENO);
    EXPECT_EQ(0, Target_Cmds::Set_Io_Mode(-1, 0, 9));
    ::dup2(saved, STDOUT_FILENO);
  };
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_NE(-1, master);
  ASSERT_EQ(0, ::grantpt(master));
  ASSERT_EQ(0, ::unlockpt(master));
  const int terminal = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
  ASSERT_NE(-1, terminal);
  const int file = ::open("/dev/null", O_WRONLY);
  with_stdout_on(terminal);
  with_stdout_on(file);
  ::close(terminal);
  ::close(master);
  ::close(file);
  ::close(saved);
  EXPECT_TRUE(
      Called_In_Order({"vw_set_io_mode -1 0 9 1", "vw_set_io_mode -1 0 9 0"}));
}

// The client's user check always accepts; a refusing one shows the three
// attempts.
TEST_F(Fake_Binding_Test, LoginAsksThreeTimesAtMost) {
  int answers[2];
  ASSERT_EQ(0, ::pipe(answers));
  const std::string typed = "user\nsecret\nuser\nsecret\nuser\nsecret\nuser\n";
  ASSERT_EQ(static_cast<ssize_t>(typed.size()),
            ::write(answers[1], typed.data(), typed.size()));
  ::close(answers[1]);
  const int saved = ::dup(STDIN_FILENO);
  ::dup2(answers[0], STDIN_FILENO);
  Reply refused;
  refused.result = -1;
  for (int i = 0; i < 3; ++i)
    Fake_Binding::Script("vw_verify_user", refused);
  const std::string printed =
      command_test::printed_by([] { Target_Cmds::Login(); });
  ::dup2(saved, STDIN_FILENO);
  ::close(saved);
  ::close(answers[0]);
  std::string expected;
  for (int i = 0; i < 3; ++i)
    expected += "VxWorks login: Password: Login incorrect\n";
  EXPECT_EQ(expected, printed);
  EXPECT_EQ(3u, Fake_Binding::Calls_Of("vw_verify_user").size());
  EXPECT_EQ(std::string::npos, printed.find("secret"));
}

} // namespace
