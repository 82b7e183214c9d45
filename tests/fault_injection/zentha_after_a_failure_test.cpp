// zentha after a step that failed or was interrupted: the step leaves the
// daemon, the target and the program as a fresh zentha would find them, so
// the next correct step gives what it gives in a fresh session. Each row
// makes one step fail (through the target's description or a Ctrl-C), then
// takes the next step and looks at what the program does: its stops and its
// console output.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "daemon/debug_messages.h"
#include "tests/daemon/debugger_peer.h"
#include "tests/support/scoped_work_directory.h"

namespace {

using namespace peer_test;
using namespace Debug_Messages;

// The stop report's words, and the kinds of stop.
constexpr std::size_t Stop_Pc = 4;
constexpr std::size_t Stop_Kind = 12;
constexpr int32_t Interrupt_Stop = 3;
constexpr int32_t Exit_Stop = 4;

constexpr uint8_t OK = 0;
const std::string Greeting = "Hello from the target\n";

// Fixed text of forever.zef, where its loop is.
constexpr uint32_t Forever_Text = 0x00130000;

int32_t Word(const Debug_Message &m, std::size_t offset) {
  return m.Get(Word_Field{offset});
}

uint8_t Status(const Debug_Message &reply) {
  return reply.Get(
      Byte_Field{static_cast<std::size_t>(Status_Offset(reply.Tag()))});
}

Debug_Message With_Word(int32_t tag, std::size_t offset, int32_t value) {
  Debug_Message request = Request(tag);
  request.Set(Word_Field{offset}, value);
  return request;
}

// The tests' build of zentha (its download pauses 50 ms) on the simulated
// target, in a working directory of its own; the target is described by the
// lines given, and its call log goes to the file `calls` there.
class Session {
public:
  explicit Session(const std::vector<std::string> &description)
      : calls(directory.path().string() + "/calls.log") {
    std::vector<std::string> lines = description;
    lines.push_back("call-log-file \"" + calls + "\"");
    Launch launch{.Environment = {{"VXTARGET", "sim"}},
                  .Directory = directory.path().string(),
                  .Program = ZENTHA_FOR_TESTS_PATH};
    launch.Environment["SIMTARGET_CONFIG"] =
        Description_File(directory.path().string(), lines);
    peer = std::make_unique<Debugger_Peer>(launch);
    peer->Receive_Greeting();
  }

  Debug_Message Ask(const Debug_Message &request, int32_t reply_tag) {
    peer->Send(request);
    const auto reply = peer->Receive();
    if (!reply)
      throw std::runtime_error("no reply; output:\n" + peer->Output());
    EXPECT_EQ(reply->Tag(), reply_tag);
    return *reply;
  }

  uint8_t Load(const std::string &image) {
    return Status(Ask(Request(DMSG_LOAD_MEM, 4, image), DMSG_LOAD_MEM_ACK));
  }

  void Start_Program() {
    EXPECT_EQ(Status(Ask(Request(DMSG_PROCESS_START, 4, "__start"),
                         DMSG_PROCESS_START_ACK)),
              OK);
  }

  Debug_Message Symbol(const std::string &name) {
    return Ask(Request(DMSG_GET_SYMBOL, 4, name), DMSG_GET_SYMBOL_ACK);
  }

  Debug_Message Stop_Report() {
    const auto report = peer->Receive();
    if (!report)
      throw std::runtime_error("no stop report; output:\n" + peer->Output());
    EXPECT_EQ(report->Tag(), DMSG_SIGNAL);
    return *report;
  }

  // Loads hello, starts it and sets a breakpoint at its main; gives main.
  int32_t Hello_With_A_Breakpoint_At_Main() {
    EXPECT_EQ(Load(Example("hello.zef")), OK);
    Start_Program();
    const int32_t main = Word(Symbol("main"), 4);
    EXPECT_EQ(Status(Ask(With_Word(DMSG_SETBRK, 4, main), DMSG_SETBRK_ACK)),
              OK);
    return main;
  }

  int32_t Go() {
    peer->Send(Request(DMSG_DO_GO));
    return Word(Stop_Report(), Stop_Kind);
  }

  // Lets the program run; it must run on until a Ctrl-C stops it in
  // forever's loop. Without a Ctrl-C nothing would stop it: the wait only
  // has to tell "at once" from "not yet".
  void Go_And_Expect_It_Runs_Until_A_Ctrl_C() {
    peer->Send(Request(DMSG_DO_GO));
    if (const auto early = peer->Receive(1500ms)) {
      ADD_FAILURE() << "the go was answered before any Ctrl-C: message "
                    << early->Tag() << ", stop kind "
                    << Word(*early, Stop_Kind);
      return;
    }
    peer->Interrupt();
    const Debug_Message stop = Stop_Report();
    EXPECT_EQ(Word(stop, Stop_Kind), Interrupt_Stop);
    EXPECT_EQ(static_cast<uint32_t>(Word(stop, Stop_Pc)) & 0xFFFF0000u,
              Forever_Text)
        << "the pc inside the loop";
  }

  // Sends the request, and a Ctrl-C once the call log shows the given call
  // of that function made since.
  void Send_And_Interrupt_In(const Debug_Message &request,
                             const std::string &function, int nth = 1) {
    if (!peer->Send_And_Interrupt_In(request, calls, function, nth))
      ADD_FAILURE() << "the call log never showed call " << nth << " of "
                    << function;
  }

  test_support::Scoped_Work_Directory directory;
  const std::string calls;
  std::unique_ptr<Debugger_Peer> peer;
};

struct Row {
  const char *name;
  std::vector<std::string> description;
  std::function<void(Session &)> steps;
};

void PrintTo(const Row &row, std::ostream *out) { *out << row.name; }

const std::vector<Row> &Rows() {
  static const std::vector<Row> rows = {
      {"IdleCtrlCAfterAFailedLoad",
       {},
       [](Session &s) {
         ASSERT_NE(s.Load("missing.zef"), OK);
         // Nothing runs and nothing is loading: there is nothing to stop.
         s.peer->Interrupt();
         std::this_thread::sleep_for(300ms);
         ASSERT_EQ(s.Load(Example("forever.zef")), OK);
         s.Start_Program();
         s.Go_And_Expect_It_Runs_Until_A_Ctrl_C();
       }},
      {"CtrlCInTheDownloadOfAProgramNeverStarted",
       {"delay-call wtxObjModuleLoad 1 1000"},
       [](Session &s) {
         s.Send_And_Interrupt_In(
             Request(DMSG_LOAD_MEM, 4, Example("hello.zef")),
             "wtxObjModuleLoad");
         const auto loaded = s.peer->Receive(15s);
         ASSERT_TRUE(loaded);
         ASSERT_EQ(Status(*loaded), OK);
         // The Ctrl-C was for hello, which is replaced before it ever runs.
         ASSERT_EQ(s.Load(Example("forever.zef")), OK);
         s.Start_Program();
         s.Go_And_Expect_It_Runs_Until_A_Ctrl_C();
       }},
      {"LoadOfAModuleWithTwoTextSections",
       {},
       [](Session &s) {
         std::ofstream(s.directory.path() / "two_texts.omf")
             << "section text at 0x00100000\n"
                "first_text:\n"
                "        nop\n"
                "        ret\n"
                "section more_text kind 2 at 0x00100100\n"
                "second_text:\n"
                "        nop\n"
                "        ret\n";
         ASSERT_NE(s.Load("two_texts.zef"), OK);
         ASSERT_TRUE(s.peer->Wait_For_Output(
             "Orvo daemon: more than one text section encountered.\n"));
         EXPECT_NE(Status(s.Symbol("second_text")), OK)
             << "the refused module is still on the target";
         // hello's fixed text lies where the refused module's first text
         // was.
         ASSERT_EQ(s.Load(Example("hello.zef")), OK);
         s.Start_Program();
         EXPECT_EQ(s.Go(), Exit_Stop);
         EXPECT_TRUE(s.peer->Wait_For_Output(Greeting, 2s));
       }},
      {"RefusedBreakpointRemoval",
       {"fail-call wtxEventpointDelete 1"},
       [](Session &s) {
         const int32_t main = s.Hello_With_A_Breakpoint_At_Main();
         const Debug_Message remove = With_Word(DMSG_REMBRK, 4, main);
         EXPECT_NE(Status(s.Ask(remove, DMSG_REMBRK_ACK)), OK)
             << "the target refused the removal";
         EXPECT_EQ(Status(s.Ask(remove, DMSG_REMBRK_ACK)), OK);
         EXPECT_EQ(s.Go(), Exit_Stop);
       }},
      {"RefusedBreakpointDeleteWhenAReloadStopsTheProgram",
       {"fail-call wtxEventpointDelete 1"},
       [](Session &s) {
         s.Hello_With_A_Breakpoint_At_Main();
         // The reload stops hello, and the stop's delete of its breakpoint
         // is refused.
         ASSERT_EQ(s.Load(Example("hello.zef")), OK);
         s.Start_Program();
         EXPECT_EQ(s.Go(), Exit_Stop) << "nobody set a breakpoint here";
         EXPECT_TRUE(s.peer->Wait_For_Output(Greeting, 2s));
       }},
      {"CtrlCWhileTheExitIsFetched",
       // After the go, the first poll brings hello's output and the second
       // its exit.
       {"delay-call wtxEventGet 2 1000"},
       [](Session &s) {
         ASSERT_EQ(s.Load(Example("hello.zef")), OK);
         s.Start_Program();
         s.Send_And_Interrupt_In(Request(DMSG_DO_GO), "wtxEventGet", 2);
         ASSERT_EQ(Word(s.Stop_Report(), Stop_Kind), Interrupt_Stop);
         ASSERT_EQ(s.Load(Example("forever.zef")), OK);
         s.Start_Program();
         s.Go_And_Expect_It_Runs_Until_A_Ctrl_C();
       }},
      {"AttachToATaskThatDoesNotExist",
       {"load-module \"" + Example("forever.omf") + "\" as \"forever.out\""},
       [](Session &s) {
         s.Start_Program();
         Debug_Message attach = Request(DMSG_ATTACH, 8, "forever.zef");
         attach.Set(Word_Field{4}, 0x777000);
         EXPECT_NE(Status(s.Ask(attach, DMSG_ATTACH_ACK)), OK);
         // The go is for the started program's task.
         s.Go_And_Expect_It_Runs_Until_A_Ctrl_C();
       }},
      {"RefusedStdOutRedirectAtTheFirstDownload",
       // The first download's direct calls: ioDefPathSet, open, the three
       // ioGlobalStdGet, ioGlobalStdSet(0, fd); the seventh is
       // ioGlobalStdSet(1, fd).
       {"fail-call wtxDirectCall 1 after 6"},
       [](Session &s) {
         ASSERT_EQ(s.Load(Example("hello.zef")), OK);
         ASSERT_TRUE(s.peer->Wait_For_Output(
             "Orvo daemon: Can't redirect std-out, errno = 0\n"));
         ASSERT_EQ(s.peer->Output().find("std-in"), std::string::npos)
             << "only the standard output's redirect failed";
         ASSERT_EQ(s.Load(Example("hello.zef")), OK);
         s.Start_Program();
         EXPECT_EQ(s.Go(), Exit_Stop);
         EXPECT_TRUE(s.peer->Wait_For_Output(Greeting, 2s))
             << "the greeting is relayed";
       }},
  };
  return rows;
}

class Zentha_After_A_Failure : public testing::TestWithParam<Row> {};

TEST_P(Zentha_After_A_Failure, TheNextStepGoesAsInAFreshSession) {
  Session session(GetParam().description);
  GetParam().steps(session);
  if (HasFailure())
    std::cout << "zentha's output:\n" << session.peer->Output();
}

INSTANTIATE_TEST_SUITE_P(Rows, Zentha_After_A_Failure,
                         testing::ValuesIn(Rows()),
                         [](const auto &info) { return info.param.name; });

} // namespace
