// zentha after a step that failed or was interrupted, and after a program
// was replaced (by a download, a new start or an attach): the step leaves
// the daemon, the target and the program as a fresh zentha would find them,
// so the next correct step gives what it gives in a fresh session. Each row
// makes one step fail (through the target's description or a Ctrl-C), or
// replaces the program, then takes the next step and looks at what the
// program does: its stops and its console output.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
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
// A refused go's answer: the program where it stands, with no kind.
constexpr int32_t Standing = 0;
constexpr int32_t Step_Stop = 1;
constexpr int32_t Breakpoint_Stop = 2;
constexpr int32_t Interrupt_Stop = 3;
constexpr int32_t Exit_Stop = 4;
constexpr int32_t Data_Breakpoint_Stop = 6;

// The target server's answer to a delete of an eventpoint it does not know.
constexpr int Eventpoint_Unknown = 0x1000A;

constexpr uint8_t OK = 0;
const std::string Greeting = "Hello from the target\n";

// How much of zentha's output a failed row shows, at most.
constexpr std::size_t Output_Shown = 4096;

// Fixed text of forever.zef, where its loop is.
constexpr uint32_t Forever_Text = 0x00130000;

uint8_t Status(const Debug_Message &reply) {
  return reply.Get(
      Byte_Field{static_cast<std::size_t>(Status_Offset(reply.Tag()))});
}

// How many times the piece stands in the text from the offset on.
std::size_t Occurrences(std::string_view text, std::string_view piece,
                        std::size_t from = 0) {
  std::size_t count = 0;
  for (auto at = text.find(piece, from); at != std::string_view::npos;
       at = text.find(piece, at + 1))
    ++count;
  return count;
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
    return peer->Ask(request, reply_tag);
  }

  uint8_t Load(const std::string &image) {
    return Status(Ask(Request(DMSG_LOAD_MEM, 4, image), DMSG_LOAD_MEM_ACK));
  }

  // Starts the program at __start; gives its task.
  int32_t Start_Program() {
    const Debug_Message reply =
        Ask(Request(DMSG_PROCESS_START, 4, "__start"), DMSG_PROCESS_START_ACK);
    EXPECT_EQ(Status(reply), OK);
    return Word(reply, 8);
  }

  // A start that must be refused.
  void Refused_Start() {
    EXPECT_NE(Status(Ask(Request(DMSG_PROCESS_START, 4, "__start"),
                         DMSG_PROCESS_START_ACK)),
              OK)
        << "the start was not refused";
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

  // Sets a breakpoint at main; gives main.
  int32_t Breakpoint_At_Main() {
    const int32_t main = Word(Symbol("main"), 4);
    EXPECT_EQ(Status(Ask(With_Word(DMSG_SETBRK, 4, main), DMSG_SETBRK_ACK)),
              OK);
    return main;
  }

  // Loads hello, starts it and sets a breakpoint at its main; gives main.
  int32_t Hello_With_A_Breakpoint_At_Main() {
    EXPECT_EQ(Load(Example("hello.zef")), OK);
    Start_Program();
    return Breakpoint_At_Main();
  }

  // The request that sets a data breakpoint at hello's greetings.
  Debug_Message Data_Breakpoint_At_Greetings() {
    return With_Word(DMSG_SETDATABRK, 4, Word(Symbol("greetings"), 4));
  }

  // Loads hello, starts it and sets a data breakpoint at its greetings.
  void Hello_With_A_Data_Breakpoint() {
    ASSERT_EQ(Load(Example("hello.zef")), OK);
    Start_Program();
    ASSERT_EQ(Status(Ask(Data_Breakpoint_At_Greetings(), DMSG_SETDATABRK_ACK)),
              OK);
  }

  int32_t Go() {
    peer->Send(Request(DMSG_DO_GO));
    return Word(Stop_Report(), Stop_Kind);
  }

  // The request that steps from the address given to the next instruction.
  static Debug_Message Step_Request(int32_t address) {
    Debug_Message step = With_Word(DMSG_DO_STEP, 4, address);
    step.Set(Word_Field{8}, address + 4);
    return step;
  }

  Debug_Message Step_From(int32_t address) {
    peer->Send(Step_Request(address));
    return Stop_Report();
  }

  // Sends a go or step that the target refuses: it must be answered at
  // once, where no wait for the program could end it.
  Debug_Message Answered_At_Once(const Debug_Message &request) {
    peer->Send(request);
    const auto answer = peer->Receive(5s);
    if (!answer)
      throw std::runtime_error("the refused request was not answered; "
                               "output:\n" +
                               peer->Output());
    EXPECT_EQ(answer->Tag(), DMSG_SIGNAL);
    return *answer;
  }

  // Attaches to the task, naming the image "X.zef": the attach looks for
  // the module loaded as "X.out". Gives the reply's status.
  uint8_t Attach(int32_t task, const std::string &image) {
    Debug_Message attach = Request(DMSG_ATTACH, 8, image);
    attach.Set(Word_Field{4}, task);
    return Status(Ask(attach, DMSG_ATTACH_ACK));
  }

  // Lets the program run, and a Ctrl-C once the call log shows the nth poll
  // for events since; the stop must be the Ctrl-C's. The go's first poll is
  // its look at what the target server holds (nothing, where a row uses
  // this): a Ctrl-C held there is kept for the program and acted on as the
  // wait's first poll returns, as one held in that poll would be.
  void Go_With_A_Ctrl_C_In_Poll(int nth) {
    Send_And_Interrupt_In(Request(DMSG_DO_GO), "wtxEventGet", nth);
    ASSERT_EQ(Word(Stop_Report(), Stop_Kind), Interrupt_Stop);
  }

  // Loads the example with a Ctrl-C during the module's load, held 1 s by
  // the description ("delay-call wtxObjModuleLoad 1 1000"): the Ctrl-C is
  // kept for the example's program.
  void Load_With_A_Ctrl_C_In_Its_Load(const std::string &example) {
    Send_And_Interrupt_In(Request(DMSG_LOAD_MEM, 4, Example(example)),
                          "wtxObjModuleLoad");
    const auto loaded = peer->Receive(15s);
    ASSERT_TRUE(loaded);
    ASSERT_EQ(Status(*loaded), OK);
  }
  void Load_Hello_With_A_Ctrl_C_In_Its_Load() {
    Load_With_A_Ctrl_C_In_Its_Load("hello.zef");
  }

  // Loads hello, starts it and lets it go, with a Ctrl-C in its third poll,
  // which brings its exit (the go's look at what is pending comes first,
  // then the poll that brings its output; the description
  // "delay-call wtxEventGet 3 1000" holds each 1 s). The Ctrl-C stops hello,
  // and its exit is kept for its next go.
  void Hello_Whose_Exit_Met_A_Ctrl_C() {
    ASSERT_EQ(Load(Example("hello.zef")), OK);
    Start_Program();
    ASSERT_NO_FATAL_FAILURE(Go_With_A_Ctrl_C_In_Poll(3));
  }

  // How many times the greeting has been relayed, once it has been relayed
  // at least that many times or 2 s have passed.
  std::size_t Greetings(std::size_t expected) {
    const auto deadline = std::chrono::steady_clock::now() + 2s;
    for (;;) {
      const std::size_t count = Occurrences(peer->Output(), Greeting);
      if (count >= expected || std::chrono::steady_clock::now() > deadline)
        return count;
      std::this_thread::sleep_for(20ms);
    }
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

  // Loads runs_then_ends (or the program given, which has its words) with
  // its words `loops` and `loops_after` set, and starts it, with a
  // breakpoint at `reached` when asked; gives the address of `reached`.
  int32_t Runs_Then_Ends(int32_t loops, int32_t loops_after,
                         bool breakpoint_at_reached = false,
                         const std::string &image = "runs_then_ends.zef") {
    EXPECT_EQ(Load(Test_Program(image)), OK);
    for (const auto &[name, value] :
         {std::pair{"loops", loops}, std::pair{"loops_after", loops_after}}) {
      Debug_Message write = With_Word(DMSG_WRITE_MEM, 4, Word(Symbol(name), 4));
      write.Set(Word_Field{8}, 4);
      for (std::size_t byte = 0; byte < 4; ++byte) // as the target holds it
        write.Set(Byte_Field{12 + byte},
                  static_cast<uint8_t>(value >> (24 - 8 * byte)));
      EXPECT_EQ(Status(Ask(write, DMSG_WRITE_MEM_ACK)), OK) << name;
    }
    Start_Program();
    const int32_t reached = Word(Symbol("reached"), 4);
    if (breakpoint_at_reached) {
      EXPECT_EQ(
          Status(Ask(With_Word(DMSG_SETBRK, 4, reached), DMSG_SETBRK_ACK)), OK);
    }
    return reached;
  }

  // The report after a request that lets the program run.
  Debug_Message Stop_After(const Debug_Message &request) {
    peer->Send(request);
    return Stop_Report();
  }

  // Lets the program run, with a Ctrl-C as the target takes the go (its
  // resume of the task): under "delay-call wtxEventGet 2 1000" it is pending
  // by the time the wait's first poll returns, and the stop must be the
  // Ctrl-C's. Gives the stop report.
  Debug_Message Go_With_A_Ctrl_C_As_It_Runs() {
    Send_And_Interrupt_In(Request(DMSG_DO_GO), "wtxContextResume");
    const Debug_Message stop = Stop_Report();
    EXPECT_EQ(Word(stop, Stop_Kind), Interrupt_Stop);
    return stop;
  }

  // The lines of the call log so far that begin with the function's name.
  std::vector<std::string> Calls_Of(const std::string &function) {
    std::ifstream log(calls);
    std::vector<std::string> lines;
    for (std::string line; std::getline(log, line);)
      if (line.starts_with(function + " "))
        lines.push_back(line);
    return lines;
  }

  // Lets the program run; a Ctrl-C kept for it must stop it at once.
  void Go_And_Expect_The_Kept_Ctrl_C() {
    peer->Send(Request(DMSG_DO_GO));
    const auto stop = peer->Receive(5s);
    ASSERT_TRUE(stop) << "the program ran on: the kept Ctrl-C was lost";
    EXPECT_EQ(Word(*stop, Stop_Kind), Interrupt_Stop);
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

// The description line that puts forever on the target as "forever.out",
// the module an attach naming "forever.zef" finds; and hello likewise.
std::string Forever_Out() {
  return "load-module \"" + Example("forever.omf") + "\" as \"forever.out\"";
}
std::string Hello_Out() {
  return "load-module \"" + Example("hello.omf") + "\" as \"hello.out\"";
}

// Forever started and attached to; then hello loaded (attached, the load
// stops nothing) and started by the steps given, which leave something
// kept for hello: a Ctrl-C, or an event that met one. An attach back to
// forever drops it, and the go is forever's, which never exits.
void Attach_Away_From_Hello(
    Session &s,
    const std::function<void(Session &)> &hello_with_something_kept) {
  const int32_t forever = s.Start_Program();
  ASSERT_EQ(s.Attach(forever, "forever.zef"), OK);
  ASSERT_NO_FATAL_FAILURE(hello_with_something_kept(s));
  ASSERT_EQ(s.Attach(forever, "forever.zef"), OK);
  s.Go_And_Expect_It_Runs_Until_A_Ctrl_C();
}

// A set-up of the console that failed at the first download, with forever
// running: a line typed goes nowhere, and is said to be lost. The channel
// the set-up had is released; another tool may hold it now.
void Typed_Line_Without_A_Console(Session &s) {
  ASSERT_EQ(s.Load(Example("forever.zef")), OK);
  s.Start_Program();
  s.peer->Send(Request(DMSG_DO_GO));
  s.peer->Type("typed line\n");
  EXPECT_TRUE(s.peer->Wait_For_Output(
      "Orvo daemon: Error in call to wtxVioWrite---short write.", 5s));
  s.peer->Interrupt();
  EXPECT_EQ(Word(s.Stop_Report(), Stop_Kind), Interrupt_Stop);
  EXPECT_EQ(s.Calls_Of("wtxVioChanRelease"),
            std::vector<std::string>{"wtxVioChanRelease 3"});
  EXPECT_EQ(s.Calls_Of("wtxVioWrite"), std::vector<std::string>{})
      << "written to a channel the daemon does not hold";
}

// console_echo downloaded while the target refuses to redirect one of its
// standard descriptors ("std-in" or "std-out") alone, then again: the
// program reads the host's input, and its echo reaches the host.
void Echo_After_A_Refused_Redirect(Session &s, const std::string &refused,
                                   const std::string &other) {
  ASSERT_EQ(s.Load(Example("console_echo.zef")), OK);
  ASSERT_TRUE(s.peer->Wait_For_Output("Orvo daemon: Can't redirect " + refused +
                                      ", errno = 0\n"));
  ASSERT_EQ(s.peer->Output().find(other), std::string::npos)
      << "only the redirect of " << refused << " failed";
  ASSERT_EQ(s.Load(Example("console_echo.zef")), OK);
  s.Start_Program();
  s.peer->Send(Request(DMSG_DO_GO));
  s.peer->Type("echoed line\nquit\n");
  EXPECT_EQ(Word(s.Stop_Report(), Stop_Kind), Exit_Stop);
  EXPECT_TRUE(s.peer->Wait_For_Output("echoed line\n", 2s))
      << "the program reads the host's input and is heard";
}

// flood stopped by a Ctrl-C that met its first poll after the go (held 1 s
// by "delay-call wtxEventGet 1 1000"), which brought only output: nothing
// is kept. Then a request the target refuses, made from there (a go, or a
// step from the stop's pc): it is answered at once, where flood stands.
void Refused_After_A_Ctrl_C_That_Kept_Nothing(
    Session &s, const std::function<Debug_Message(int32_t pc)> &request) {
  ASSERT_EQ(s.Load(Example("flood.zef")), OK);
  s.Start_Program();
  s.Send_And_Interrupt_In(Request(DMSG_DO_GO), "wtxEventGet");
  const Debug_Message stop = s.Stop_Report();
  ASSERT_EQ(Word(stop, Stop_Kind), Interrupt_Stop);
  const Debug_Message answer = s.Answered_At_Once(request(Word(stop, Stop_Pc)));
  EXPECT_EQ(Word(answer, Stop_Kind), Standing);
  EXPECT_EQ(Word(answer, Stop_Pc), Word(stop, Stop_Pc));
}

// forever stopped by a Ctrl-C, then a breakpoint at main (its loop's first
// instruction) and a go, or a step from where it stands. The go comes to the
// breakpoint; the step goes one instruction. Either answer is the one stop;
// with the breakpoint removed, the next go runs until a Ctrl-C.
void Go_Or_Step_After_A_Ctrl_C_Meets_A_Breakpoint(Session &s, bool step) {
  ASSERT_EQ(s.Load(Example("forever.zef")), OK);
  s.Start_Program();
  s.peer->Send(Request(DMSG_DO_GO));
  std::this_thread::sleep_for(200ms);
  s.peer->Interrupt();
  const Debug_Message stop = s.Stop_Report();
  ASSERT_EQ(Word(stop, Stop_Kind), Interrupt_Stop);
  const int32_t main = s.Breakpoint_At_Main();
  if (step) {
    const int32_t from = Word(stop, Stop_Pc);
    const Debug_Message stepped = s.Stop_After(Session::Step_Request(from));
    EXPECT_EQ(Word(stepped, Stop_Kind), Step_Stop);
    // forever's loop: main (an addi of two words), then a branch to main.
    EXPECT_EQ(Word(stepped, Stop_Pc), from == main ? main + 8 : main);
  } else {
    const Debug_Message hit = s.Stop_After(Request(DMSG_DO_GO));
    EXPECT_EQ(Word(hit, Stop_Kind), Breakpoint_Stop);
    EXPECT_EQ(Word(hit, Stop_Pc), main);
  }
  EXPECT_EQ(Status(s.Ask(With_Word(DMSG_REMBRK, 4, main), DMSG_REMBRK_ACK)),
            OK);
  s.Go_And_Expect_It_Runs_Until_A_Ctrl_C();
}

// A farewell program stopped by a Ctrl-C, then killed: its run time says
// goodbye that many times as the kill stops it, and every goodbye is
// relayed before zentha ends. Past its first 2 seconds, the kill's stop
// asks the target server which of the program's tasks are gone (a register
// read) only where the run time's stop could not tell that it ended them,
// and then once: register_reads is 0 or 1.
void Kill_Takes_Every_Goodbye(Session &s, const std::string &image,
                              std::size_t goodbyes,
                              std::size_t register_reads) {
  ASSERT_EQ(s.Load(Test_Program(image)), OK);
  s.Start_Program();
  ASSERT_NO_FATAL_FAILURE(s.Go_With_A_Ctrl_C_In_Poll(2));
  s.peer->Send(Request(DMSG_KILL_PRCS));
  ASSERT_EQ(s.peer->Wait_Exit(), 0) << "zentha did not end within 20 s";
  const std::string output = s.peer->Output();
  EXPECT_EQ(Occurrences(output, "goodbye\n"), goodbyes);
  EXPECT_EQ(output.find("still sends"), std::string::npos);
  const std::string log = Read_File(s.calls);
  const std::size_t stop = log.rfind("wtxSymFind {10 0 \"_a_stop\"");
  ASSERT_NE(stop, std::string::npos);
  EXPECT_EQ(Occurrences(log, "\nwtxRegsGet ", stop), register_reads)
      << "register reads after the run time's stop";
}

// long_farewell, whose run time's stop ends it behind 5000 goodbyes.
void Kill_Takes_Every_Goodbye_Of_Long_Farewell(Session &s) {
  Kill_Takes_Every_Goodbye(s, "long_farewell.zef", 5000, 0);
}

// stop_never_returns, which nothing holds: its run time's stop ends it
// behind 3000 goodbyes and then fails, so that the kill cannot tell from it
// that the program ended. The kill's stop asks once, then takes everything
// up to the exit, however long that takes.
void Kill_Of_A_Program_Whose_Stop_Failed_Asks_Once(Session &s) {
  ASSERT_NO_FATAL_FAILURE(
      Kill_Takes_Every_Goodbye(s, "stop_never_returns.zef", 3000, 1));
  EXPECT_NE(s.peer->Output().find(
                "call to _a_stop via wtxDirectCall failed.  Error Message: "
                "the routine ended its context"),
            std::string::npos);
}

// chatter (which writes for ever) stopped by a Ctrl-C that could not hold
// it, where its run time's routine is missing or its call was refused: it
// writes on. When held_first, it stood at a breakpoint at main before,
// held by its run time, and was let go: that hold ended with the go. The
// next go's look at what the target server holds gives up after
// 2 seconds, lets the program run, and a Ctrl-C stops it again. On a target
// server that answers each poll in 1 ms, a look that took the program for
// held would go on through 100000 events: far more than any bound here.
void Go_After_A_Stop_That_Could_Not_Hold_Lets_It_Run(Session &s,
                                                     bool held_first) {
  ASSERT_EQ(s.Load(Test_Program("chatter.zef")), OK);
  s.Start_Program();
  if (held_first) {
    const int32_t main = s.Breakpoint_At_Main();
    ASSERT_EQ(s.Go(), Breakpoint_Stop);
    ASSERT_EQ(Status(s.Ask(With_Word(DMSG_REMBRK, 4, main), DMSG_REMBRK_ACK)),
              OK);
  }
  s.peer->Send(Request(DMSG_DO_GO));
  ASSERT_TRUE(s.peer->Wait_For_Output("chatter\n", 5s)) << "it runs";
  const std::size_t before_the_ctrl_c = s.peer->Output().size();
  s.peer->Interrupt();
  ASSERT_EQ(Word(s.Stop_Report(), Stop_Kind), Interrupt_Stop);
  if (held_first) {
    ASSERT_TRUE(s.peer->Wait_For_Output(
        "call to _ada_dbg_suspend via wtxDirectCall failed", 2s,
        before_the_ctrl_c))
        << "the Ctrl-C's hold was refused, not an earlier one";
  }
  const auto go = std::chrono::steady_clock::now();
  const std::size_t continues = s.Calls_Of("wtxContextCont").size();
  s.peer->Send(Request(DMSG_DO_GO));
  while (s.Calls_Of("wtxContextCont").size() == continues) {
    ASSERT_LT(std::chrono::steady_clock::now() - go, 10s)
        << "the go's look does not end";
    std::this_thread::sleep_for(50ms);
  }
  s.peer->Interrupt();
  EXPECT_EQ(Word(s.Stop_Report(), Stop_Kind), Interrupt_Stop);
  EXPECT_LT(std::chrono::steady_clock::now() - go, 6s);
}

// writes_then_reaches placed so that its line and its hit of `reached` come
// while a Ctrl-C is acted on (see its rows).
void Breakpoint_Hit_Behind_A_Line_Answers_The_Next_Go(Session &s) {
  const int32_t reached =
      s.Runs_Then_Ends(775, 100000, true, "writes_then_reaches.zef");
  EXPECT_EQ(Word(s.Go_With_A_Ctrl_C_As_It_Runs(), Stop_Pc), reached)
      << "it stands at the breakpoint";
  EXPECT_EQ(s.peer->Output().find("written\n"), std::string::npos)
      << "the line came before the stop";
  const Debug_Message hit = s.Answered_At_Once(Request(DMSG_DO_GO));
  EXPECT_EQ(Word(hit, Stop_Kind), Breakpoint_Stop);
  EXPECT_EQ(Word(hit, Stop_Pc), reached);
  EXPECT_TRUE(s.peer->Wait_For_Output("written\n", 2s));
  EXPECT_EQ(s.Calls_Of("wtxContextCont").size(), 1u)
      << "let go on past the breakpoint (the first go's is the start's)";
}

void Go_After_A_Ctrl_C_Meets_A_Breakpoint(Session &s) {
  Go_Or_Step_After_A_Ctrl_C_Meets_A_Breakpoint(s, false);
}
void Step_After_A_Ctrl_C_Leaves_No_Breakpoint_Hit(Session &s) {
  Go_Or_Step_After_A_Ctrl_C_Meets_A_Breakpoint(s, true);
}

// Removes the breakpoint at the address, which the program must still list
// as its own; the next go runs to the program's exit.
void Remove_The_Breakpoint_Then_Run_To_The_Exit(Session &s, int32_t address) {
  EXPECT_EQ(Status(s.Ask(With_Word(DMSG_REMBRK, 4, address), DMSG_REMBRK_ACK)),
            OK);
  EXPECT_EQ(s.peer->Output().find("Cannot find break id"), std::string::npos);
  EXPECT_EQ(s.Go(), Exit_Stop) << "the removed breakpoint stopped it";
}

// After a start that was refused once its task was made, with the id of
// the program's ended task: a go, a resume of the task of that id, and an
// attach to it and a go, set nothing going. Each go is answered at once,
// where the program stands, as when the refused task has another id. The
// next start's go runs hello once. Greetings counts hello's runs before the
// refusal. The attach names forever, which the row's description puts on
// the target as "forever.out".
void Nothing_Runs_After_A_Refused_Start(Session &s, int32_t id,
                                        std::size_t greetings) {
  EXPECT_EQ(Word(s.Answered_At_Once(Request(DMSG_DO_GO)), Stop_Kind), Standing);
  EXPECT_NE(
      Status(s.Ask(With_Word(DMSG_TASK_RESUME, 4, id), DMSG_TASK_RESUME_ACK)),
      OK);
  EXPECT_EQ(s.Attach(id, "forever.zef"), OK);
  EXPECT_EQ(Word(s.Answered_At_Once(Request(DMSG_DO_GO)), Stop_Kind), Standing);
  EXPECT_EQ(s.Greetings(greetings + 1), greetings)
      << "the task of the refused start ran";
  EXPECT_NE(s.Start_Program(), id) << "the refused task holds its id";
  EXPECT_EQ(s.Go(), Exit_Stop);
  EXPECT_EQ(s.Greetings(greetings + 2), greetings + 1);
}

// The task id of a call log line "NAME {3 ID 0}".
int32_t Task_Of(const std::string &call) {
  return static_cast<int32_t>(std::stoul(call.substr(call.find("{3 ") + 3)));
}

// How far second_task_waits' main is from its first instruction after the
// spawn of its second task (two words of la, two of li, the spawn).
constexpr int32_t Two_Tasks_After_Spawn = 20;

// hello started, then a start refused once its task was made (under
// "fail-call wtxContextExitNotifyAdd 1 after 1"). The load of
// second_task_waits stops hello, and with it the refused start's task; its
// start gets hello's id again. Its main stops at a breakpoint just after it
// spawned its second task, which has the refused task's id and waits for a
// line of input (it exists, and has printed nothing). Gives that id and the
// breakpoint's address.
void Second_Task_On_The_Id_Of_A_Refused_Start(Session &s, int32_t &refused,
                                              int32_t &after_spawn) {
  ASSERT_EQ(s.Load(Example("hello.zef")), OK);
  const int32_t hello = s.Start_Program();
  s.Refused_Start();
  const std::vector<std::string> exit_reports =
      s.Calls_Of("wtxContextExitNotifyAdd");
  ASSERT_EQ(exit_reports.size(), 2u);
  refused = Task_Of(exit_reports[1]);
  ASSERT_NE(refused, hello);
  ASSERT_EQ(s.Load(Test_Program("second_task_waits.zef")), OK);
  ASSERT_EQ(s.Start_Program(), hello) << "the id comes again";
  after_spawn = Word(s.Symbol("main"), 4) + Two_Tasks_After_Spawn;
  ASSERT_EQ(
      Status(s.Ask(With_Word(DMSG_SETBRK, 4, after_spawn), DMSG_SETBRK_ACK)),
      OK);
  ASSERT_EQ(s.Go(), Breakpoint_Stop);
  ASSERT_EQ(s.peer->Output().find("task here"), std::string::npos)
      << "a task of second_task_waits printed before its line came";
}

// hello loaded twice, whatever failed in the downloads; then it runs to its
// exit and greets.
void Hello_Loaded_Twice_Then_Run(Session &s) {
  ASSERT_EQ(s.Load(Example("hello.zef")), OK);
  ASSERT_EQ(s.Load(Example("hello.zef")), OK);
  s.Start_Program();
  EXPECT_EQ(s.Go(), Exit_Stop);
  EXPECT_EQ(s.Greetings(1), 1u);
}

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
         ASSERT_NO_FATAL_FAILURE(s.Load_Hello_With_A_Ctrl_C_In_Its_Load());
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
      {"RemovalOfAnEventpointTheTargetServerNoLongerKnows",
       {"fail-call wtxEventpointDelete 1 " +
        std::to_string(Eventpoint_Unknown)},
       [](Session &s) {
         const int32_t main = s.Hello_With_A_Breakpoint_At_Main();
         EXPECT_EQ(
             Status(s.Ask(With_Word(DMSG_REMBRK, 4, main), DMSG_REMBRK_ACK)),
             OK)
             << "it is gone";
         s.Breakpoint_At_Main();
         EXPECT_EQ(s.Calls_Of("wtxBreakpointAdd").size(), 2u)
             << "the set asks the target server afresh";
       }},
      {"RemovalOfADataBreakpointTheTargetServerNoLongerKnows",
       {"fail-call wtxEventpointDelete 1 " +
        std::to_string(Eventpoint_Unknown)},
       [](Session &s) {
         ASSERT_NO_FATAL_FAILURE(s.Hello_With_A_Data_Breakpoint());
         EXPECT_EQ(Status(s.Ask(Request(DMSG_REM_DATABRK), DMSG_REMBRK_ACK)),
                   OK)
             << "it is gone";
         // The simulated target still has the one it only said it lost, and
         // refuses a second: the set is answered by the target server.
         s.Ask(s.Data_Breakpoint_At_Greetings(), DMSG_SETDATABRK_ACK);
         EXPECT_EQ(s.peer->Output().find("hardware bpt already in use"),
                   std::string::npos);
         EXPECT_EQ(s.Calls_Of("wtxHwBreakpointAdd").size(), 2u)
             << "the set asks the target server afresh";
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
      {"RefusedDataBreakpointDeleteWhenAReloadStopsTheProgram",
       {"fail-call wtxEventpointDelete 1"},
       [](Session &s) {
         ASSERT_NO_FATAL_FAILURE(s.Hello_With_A_Data_Breakpoint());
         // The reload stops hello, and the stop's delete of its data
         // breakpoint is refused.
         ASSERT_EQ(s.Load(Example("hello.zef")), OK);
         s.Start_Program();
         EXPECT_EQ(s.Go(), Exit_Stop) << "nobody set a data breakpoint here";
         EXPECT_EQ(s.Greetings(1), 1u);
       }},
      {"EventpointTheTargetServerNoLongerKnows",
       // The stop's delete answers that the eventpoint is unknown, and so
       // would the reload's, had the stop kept it as left.
       {"fail-call wtxEventpointDelete 2 " +
        std::to_string(Eventpoint_Unknown)},
       [](Session &s) {
         s.Hello_With_A_Breakpoint_At_Main();
         EXPECT_EQ(s.Load(Example("hello.zef")), OK) << "it is gone";
         EXPECT_EQ(s.peer->Output().find("Error deleting"), std::string::npos);
       }},
      {"FailedTrapRemovalThenAFailedDetachInTheDownload",
       // The download's error trap cannot be taken away, and the reopen's
       // detach of the old connection fails after it.
       {"fail-call wtxErrHandlerRemove 1", "fail-call wtxToolDetach 1"},
       Hello_Loaded_Twice_Then_Run},
      {"StepCutShortThenAFailedTrapRemovalThenAFailedDetach",
       // The step's first call (the copy of the path into target memory)
       // fails, and the trap cuts the step short; then the trap cannot be
       // taken away, and the reopen's detach fails.
       {"fail-call wtxMemAlloc 1", "fail-call wtxErrHandlerRemove 1",
        "fail-call wtxToolDetach 1"},
       Hello_Loaded_Twice_Then_Run},
      {"FailedTrapRemovalAtADownloadThatEndsInItsDirectoryStep",
       // Without ioDefPathSet the download ends before it reopens the
       // connection: the trap that could not be taken away stays on the
       // connection zentha goes on using.
       {"missing-routine ioDefPathSet", "fail-call wtxErrHandlerRemove 1"},
       [](Session &s) {
         ASSERT_NE(s.Load(Example("hello.zef")), OK);
         Debug_Message read = With_Word(DMSG_READ_MEM, 4, 0x10);
         read.Set(Word_Field{8}, 4);
         EXPECT_NE(Status(s.Ask(read, DMSG_READ_MEM_ACK)), OK);
         EXPECT_NE(s.Load(Example("hello.zef")), OK);
       }},
      {"TrapWhoseHandlerWasRefusedBesideOneLeftBehind",
       // Every download ends in its directory step. The first one's handler
       // cannot be taken away and stays, disarmed. The second download's
       // handler is refused, and the first call of its step fails: with no
       // trap of its own the step goes on, and ends as the first did.
       {"missing-routine ioDefPathSet", "fail-call wtxErrHandlerRemove 1",
        "fail-call wtxErrHandlerAdd 1 after 1",
        "fail-call wtxMemAlloc 1 after 1"},
       [](Session &s) {
         ASSERT_NE(s.Load(Example("hello.zef")), OK);
         EXPECT_NE(s.Load(Example("hello.zef")), OK);
         EXPECT_EQ(s.Calls_Of("wtxObjModuleLoad").size(), 0u)
             << "a download loaded";
       }},
      {"BreakpointsOfAProgramStartedAgain",
       {},
       [](Session &s) {
         const int32_t main = s.Hello_With_A_Breakpoint_At_Main();
         // hello again, without a new load: its breakpoint is still its own,
         // set once and removed by its address.
         s.Start_Program();
         EXPECT_EQ(
             Status(s.Ask(With_Word(DMSG_SETBRK, 4, main), DMSG_SETBRK_ACK)),
             OK);
         Remove_The_Breakpoint_Then_Run_To_The_Exit(s, main);
       }},
      {"BreakpointsOfAProgramStartedAgainOnTheIdOfItsEndedTask",
       {},
       [](Session &s) {
         ASSERT_EQ(s.Load(Example("hello.zef")), OK);
         const int32_t first = s.Start_Program();
         const int32_t main = s.Breakpoint_At_Main();
         ASSERT_EQ(s.Go(), Breakpoint_Stop);
         ASSERT_EQ(s.Go(), Exit_Stop);
         // hello again, without a new load, on the id of its ended task: the
         // breakpoint is still its own, removed by its address.
         ASSERT_EQ(s.Start_Program(), first) << "the id comes again";
         Remove_The_Breakpoint_Then_Run_To_The_Exit(s, main);
         EXPECT_EQ(s.Greetings(2), 2u);
       }},
      {"StopThatFindsMoreThanTenEventsTakesThemAll",
       // The load of hello stops forever, whose eleven tasks end: the stop
       // takes every exit, the last one too, under the id that hello's
       // eleventh task gets.
       {},
       [](Session &s) {
         ASSERT_EQ(s.Load(Example("forever.zef")), OK);
         int32_t last_of_forever = 0;
         for (int start = 0; start < 11; ++start)
           last_of_forever = s.Start_Program();
         ASSERT_EQ(s.Load(Example("hello.zef")), OK);
         int32_t last_of_hello = 0;
         for (int start = 0; start < 11; ++start)
           last_of_hello = s.Start_Program();
         ASSERT_EQ(last_of_hello, last_of_forever) << "the id comes again";
         EXPECT_EQ(s.Go(), Exit_Stop);
         EXPECT_EQ(s.Greetings(1), 1u) << "hello ran to its own exit";
       }},
      {"ExitLeftByAStopWhosePollFailed",
       // The go finds nothing pending, and its one poll brings the stop at
       // main. The load of forever stops hello, and the stop's first poll
       // fails: hello's exit stays, under the id that forever's task gets.
       {"fail-call wtxEventGet 1 after 2"},
       [](Session &s) {
         ASSERT_EQ(s.Load(Example("hello.zef")), OK);
         const int32_t hello = s.Start_Program();
         s.Breakpoint_At_Main();
         ASSERT_EQ(s.Go(), Breakpoint_Stop);
         ASSERT_EQ(s.Load(Example("forever.zef")), OK);
         ASSERT_EQ(s.Start_Program(), hello) << "the id comes again";
         s.Go_And_Expect_It_Runs_Until_A_Ctrl_C();
       }},
      {"StopBehindThousandsOfLinesTakesThemAll",
       // The load of hello stops long_farewell, whose run time says goodbye
       // 5000 times ahead of its exit: the stop takes every line and the
       // exit, and hello's task gets the id of long_farewell's.
       {},
       [](Session &s) {
         ASSERT_EQ(s.Load(Test_Program("long_farewell.zef")), OK);
         const int32_t farewell = s.Start_Program();
         ASSERT_NO_FATAL_FAILURE(s.Go_With_A_Ctrl_C_In_Poll(1));
         ASSERT_EQ(s.Load(Example("hello.zef")), OK);
         ASSERT_EQ(s.Start_Program(), farewell) << "the id comes again";
         EXPECT_EQ(s.Go(), Exit_Stop);
         EXPECT_EQ(s.Greetings(1), 1u) << "hello ran to its own exit";
         const std::string output = s.peer->Output();
         EXPECT_EQ(Occurrences(std::string_view(output).substr(
                                   0, output.find(Greeting)),
                               "goodbye\n"),
                   5000u)
             << "every goodbye, ahead of the greeting";
       }},
      {"KillTakesEveryLineAProgramsStopWrites",
       // long_farewell's run time says goodbye 5000 times as the kill stops
       // it: every goodbye is relayed before zentha ends.
       {},
       Kill_Takes_Every_Goodbye_Of_Long_Farewell},
      {"KillTakesEveryLineAProgramsStopWritesFromASlowTargetServer",
       // The same, each poll answered in 1 ms: more than 5 seconds.
       {"delay-call wtxEventGet 100000 1"},
       Kill_Takes_Every_Goodbye_Of_Long_Farewell},
      {"KillOfAProgramWhoseStopFailedAsksTheTargetServerOnceForItsEnd",
       // Each poll answered in 1 ms, each register read in 20 ms: the
       // goodbyes take more than 3 seconds, and a read at each event past
       // the first 2 would take some 20 seconds more.
       {"missing-routine _ada_dbg_suspend", "delay-call wtxEventGet 100000 1",
        "delay-call wtxRegsGet 100000 20"},
       Kill_Of_A_Program_Whose_Stop_Failed_Asks_Once},
      {"StartRefusedForItsExitReportOnTheIdOfTheEndedTask",
       {Forever_Out(), "fail-call wtxContextExitNotifyAdd 1 after 1"},
       [](Session &s) {
         ASSERT_EQ(s.Load(Example("hello.zef")), OK);
         const int32_t hello = s.Start_Program();
         ASSERT_EQ(s.Go(), Exit_Stop);
         s.Refused_Start();
         const std::vector<std::string> exit_reports =
             s.Calls_Of("wtxContextExitNotifyAdd");
         ASSERT_EQ(exit_reports.size(), 2u);
         ASSERT_EQ(exit_reports[0], exit_reports[1]) << "the id comes again";
         Nothing_Runs_After_A_Refused_Start(s, hello, 1);
       }},
      {"StartRefusedForAFailedSearchForTheEarlierExit",
       // The load of hello again stops the first hello: the stop's one poll
       // fails and its exit stays pending. The next start, on its id (the
       // only one whose exit can be pending), fails to poll for it.
       {Forever_Out(), "fail-call wtxEventGet 2"},
       [](Session &s) {
         ASSERT_EQ(s.Load(Example("hello.zef")), OK);
         const int32_t hello = s.Start_Program();
         ASSERT_EQ(s.Load(Example("hello.zef")), OK);
         s.Refused_Start();
         ASSERT_TRUE(
             s.peer->Wait_For_Output("Orvo daemon: eventDesc is NULL\n", 2s));
         Nothing_Runs_After_A_Refused_Start(s, hello, 0);
       }},
      {"ResumeOfATaskGivenTheIdOfARefusedStartsTaskThatAStopEnded",
       {"fail-call wtxContextExitNotifyAdd 1 after 1"},
       [](Session &s) {
         int32_t second = 0;
         int32_t after_spawn = 0;
         ASSERT_NO_FATAL_FAILURE(
             Second_Task_On_The_Id_Of_A_Refused_Start(s, second, after_spawn));
         EXPECT_EQ(Status(s.Ask(With_Word(DMSG_TASK_SUSPEND, 4, second),
                                DMSG_TASK_SUSPEND_ACK)),
                   OK);
         EXPECT_EQ(Status(s.Ask(With_Word(DMSG_TASK_RESUME, 4, second),
                                DMSG_TASK_RESUME_ACK)),
                   OK);
         s.peer->Type("the second task's line\n");
         Remove_The_Breakpoint_Then_Run_To_The_Exit(s, after_spawn);
         EXPECT_TRUE(s.peer->Wait_For_Output("main task here\n", 2s));
         EXPECT_TRUE(s.peer->Wait_For_Output("second task here\n", 2s));
         EXPECT_EQ(s.peer->Output().find("start that was refused"),
                   std::string::npos);
       }},
      {"GoOfATaskGivenTheIdOfARefusedStartsTaskThatAStopEnded",
       // The attach names forever, the module the description puts on the
       // target as "forever.out" for it to find.
       {Forever_Out(), "fail-call wtxContextExitNotifyAdd 1 after 1"},
       [](Session &s) {
         int32_t second = 0;
         int32_t after_spawn = 0;
         ASSERT_NO_FATAL_FAILURE(
             Second_Task_On_The_Id_Of_A_Refused_Start(s, second, after_spawn));
         ASSERT_EQ(s.Attach(second, "forever.zef"), OK);
         s.peer->Type("the second task's line\n");
         s.peer->Send(Request(DMSG_DO_GO));
         EXPECT_TRUE(s.peer->Wait_For_Output("second task here\n", 5s))
             << "the attached task was not set going";
         EXPECT_EQ(s.peer->Output().find("start that was refused"),
                   std::string::npos);
         s.peer->Interrupt();
         EXPECT_EQ(Word(s.Stop_Report(), Stop_Kind), Interrupt_Stop);
       }},
      {"GoAfterAStartRefusedOnTheIdOfTheTaskThatStoppedLast",
       // The go is given the program's start-up task, and goes to the task
       // that stopped last: a child that has ended since, whose id the
       // refused start's task gets.
       {"fail-call wtxContextExitNotifyAdd 1 after 1"},
       [](Session &s) {
         ASSERT_EQ(s.Load(Test_Program("spawns_then_runs_on.zef")), OK);
         const int32_t start_up = s.Start_Program();
         const int32_t child = Word(s.Symbol("child"), 4);
         ASSERT_EQ(
             Status(s.Ask(With_Word(DMSG_SETBRK, 4, child), DMSG_SETBRK_ACK)),
             OK);
         ASSERT_EQ(s.Go(), Breakpoint_Stop);
         ASSERT_EQ(
             Status(s.Ask(With_Word(DMSG_REMBRK, 4, child), DMSG_REMBRK_ACK)),
             OK);
         // The go continues the child, which ends in the first poll; the
         // start-up task runs on until a Ctrl-C.
         ASSERT_NO_FATAL_FAILURE(s.Go_With_A_Ctrl_C_In_Poll(2));
         const int32_t child_task =
             Task_Of(s.Calls_Of("wtxContextCont").back());
         ASSERT_NE(child_task, start_up);
         s.Refused_Start();
         const std::vector<std::string> exit_reports =
             s.Calls_Of("wtxContextExitNotifyAdd");
         ASSERT_EQ(exit_reports.size(), 2u);
         ASSERT_EQ(Task_Of(exit_reports[1]), child_task)
             << "the refused start's task has the child's id";

         const Debug_Message answer = s.Answered_At_Once(Request(DMSG_DO_GO));
         EXPECT_EQ(Word(answer, Stop_Kind), Standing);
         char line[80];
         std::snprintf(line, sizeof line,
                       "Orvo daemon: tid %x was made by a start that was "
                       "refused: it is not set going.\n",
                       static_cast<unsigned>(child_task));
         EXPECT_TRUE(s.peer->Wait_For_Output(line, 2s))
             << "the go reached the task that stopped last";
       }},
      {"CtrlCWhileTheExitIsFetched",
       {"delay-call wtxEventGet 3 1000"},
       [](Session &s) {
         ASSERT_NO_FATAL_FAILURE(s.Hello_Whose_Exit_Met_A_Ctrl_C());
         ASSERT_EQ(s.Load(Example("forever.zef")), OK);
         s.Start_Program();
         s.Go_And_Expect_It_Runs_Until_A_Ctrl_C();
       }},
      {"CtrlCWhileTheExitIsFetchedThenAStartAgain",
       {"delay-call wtxEventGet 3 1000"},
       [](Session &s) {
         ASSERT_NO_FATAL_FAILURE(s.Hello_Whose_Exit_Met_A_Ctrl_C());
         ASSERT_EQ(s.Greetings(1), 1u);
         // hello again, without a new load: the old exit is not its own.
         s.Start_Program();
         EXPECT_EQ(s.Go(), Exit_Stop);
         EXPECT_EQ(s.Greetings(2), 2u) << "the new run greets";
       }},
      {"AttachAwayFromAProgramWhoseExitWasKept",
       {Forever_Out(), "delay-call wtxEventGet 3 1000"},
       [](Session &s) {
         // The first polls are hello's, after its go.
         Attach_Away_From_Hello(
             s, [](Session &s) { s.Hello_Whose_Exit_Met_A_Ctrl_C(); });
       }},
      {"AttachAwayFromAProgramThatEndedWhileACtrlCWasActedOn",
       // hello's second poll (the go's look comes first) brings its output;
       // the Ctrl-C held there is acted on, and hello ends meanwhile: its
       // exit is pending, not kept. It is not the attached task's end.
       {Forever_Out(), "delay-call wtxEventGet 2 1000"},
       [](Session &s) {
         Attach_Away_From_Hello(s, [](Session &s) {
           ASSERT_EQ(s.Load(Example("hello.zef")), OK);
           s.Start_Program();
           ASSERT_NO_FATAL_FAILURE(s.Go_With_A_Ctrl_C_In_Poll(2));
         });
       }},
      {"AttachAwayFromAProgramWhoseCtrlCWasKept",
       {Forever_Out(), "delay-call wtxObjModuleLoad 1 1000"},
       [](Session &s) {
         Attach_Away_From_Hello(s, [](Session &s) {
           ASSERT_NO_FATAL_FAILURE(s.Load_Hello_With_A_Ctrl_C_In_Its_Load());
           s.Start_Program();
         });
       }},
      {"LoadInAnAttachedSessionAfterACtrlCMetAStop",
       // hello is on the target as "hello.out"; its first poll after the go
       // brings the stop at main.
       {Hello_Out(), "delay-call wtxEventGet 1 1000"},
       [](Session &s) {
         const int32_t hello = s.Start_Program();
         s.Breakpoint_At_Main();
         ASSERT_EQ(s.Attach(hello, "hello.zef"), OK);
         ASSERT_NO_FATAL_FAILURE(s.Go_With_A_Ctrl_C_In_Poll(1));
         // Attached: the load stops nothing, and hello's stop at main is
         // not the stop of whatever runs next.
         ASSERT_EQ(s.Load(Example("forever.zef")), OK);
         EXPECT_EQ(s.Go(), Exit_Stop) << "hello goes on from main";
         EXPECT_EQ(s.Greetings(1), 1u);
       }},
      {"AttachOfTheProgramsOwnTaskAfterACtrlCWasKept",
       // hello is on the target as "hello.out", for the attach to find;
       // the task attached to is forever's.
       {Hello_Out(), "delay-call wtxObjModuleLoad 1 1000"},
       [](Session &s) {
         ASSERT_NO_FATAL_FAILURE(
             s.Load_With_A_Ctrl_C_In_Its_Load("forever.zef"));
         const int32_t forever = s.Start_Program();
         ASSERT_EQ(s.Attach(forever, "hello.zef"), OK);
         s.Go_And_Expect_The_Kept_Ctrl_C();
       }},
      {"RefusedAttachAfterACtrlCWasKept",
       {Forever_Out(), "delay-call wtxObjModuleLoad 1 1000"},
       [](Session &s) {
         ASSERT_NO_FATAL_FAILURE(s.Load_Hello_With_A_Ctrl_C_In_Its_Load());
         s.Start_Program();
         ASSERT_NE(s.Attach(0x777000, "forever.zef"), OK);
         s.Go_And_Expect_The_Kept_Ctrl_C();
       }},
      {"RefusedAttachAfterACtrlCMetAStop",
       // hello is on the target as "hello.out"; its first poll after the go
       // brings the stop at main, which the Ctrl-C meets.
       {Hello_Out(), "delay-call wtxEventGet 1 1000"},
       [](Session &s) {
         s.Start_Program();
         s.Breakpoint_At_Main();
         ASSERT_NO_FATAL_FAILURE(s.Go_With_A_Ctrl_C_In_Poll(1));
         ASSERT_NE(s.Attach(0x777000, "hello.zef"), OK);
         EXPECT_EQ(s.Go(), Breakpoint_Stop) << "the stop kept for hello";
       }},
      {"KeptExitAtAGoTheTargetRefuses",
       {"delay-call wtxEventGet 3 1000"},
       [](Session &s) {
         ASSERT_NO_FATAL_FAILURE(s.Hello_Whose_Exit_Met_A_Ctrl_C());
         // The continue of the ended task fails; the exit is what is left
         // to tell.
         EXPECT_EQ(s.Go(), Exit_Stop);
       }},
      {"KeptExitAtAStepTheTargetRefuses",
       {"delay-call wtxEventGet 3 1000"},
       [](Session &s) {
         ASSERT_NO_FATAL_FAILURE(s.Hello_Whose_Exit_Met_A_Ctrl_C());
         EXPECT_EQ(Word(s.Step_From(0), Stop_Kind), Exit_Stop);
       }},
      {"KeptBreakpointStopIsTheNextGosAnswer",
       // The first poll after the go brings the stop at main, which the
       // Ctrl-C meets. The next go is answered with it at once: hello is
       // not let run on past main (the target is not asked to continue).
       {"delay-call wtxEventGet 1 1000"},
       [](Session &s) {
         const int32_t main = s.Hello_With_A_Breakpoint_At_Main();
         ASSERT_NO_FATAL_FAILURE(s.Go_With_A_Ctrl_C_In_Poll(1));
         const Debug_Message stop = s.Answered_At_Once(Request(DMSG_DO_GO));
         EXPECT_EQ(Word(stop, Stop_Kind), Breakpoint_Stop);
         EXPECT_EQ(Word(stop, Stop_Pc), main);
         EXPECT_EQ(s.Calls_Of("wtxContextCont").size(), 1u);
         EXPECT_EQ(s.Greetings(1), 0u) << "hello ran on past main";
         EXPECT_EQ(s.Go(), Exit_Stop);
       }},
      {"SecondRefusedGoAfterTheKeptStopWasReported",
       // The second go reports the kept stop at main without a continue, and
       // with that nothing is kept any more; the third go's continue is
       // refused.
       {"delay-call wtxEventGet 1 1000", "fail-call wtxContextCont 2 after 1"},
       [](Session &s) {
         const int32_t main = s.Hello_With_A_Breakpoint_At_Main();
         ASSERT_NO_FATAL_FAILURE(s.Go_With_A_Ctrl_C_In_Poll(1));
         ASSERT_EQ(s.Go(), Breakpoint_Stop);
         const Debug_Message answer = s.Answered_At_Once(Request(DMSG_DO_GO));
         EXPECT_EQ(Word(answer, Stop_Kind), Standing);
         EXPECT_EQ(Word(answer, Stop_Pc), main);
       }},
      {"KeptBreakpointStopAtAStepTheTargetRefuses",
       {"delay-call wtxEventGet 1 1000", "fail-call wtxContextStep 1"},
       [](Session &s) {
         const int32_t main = s.Hello_With_A_Breakpoint_At_Main();
         ASSERT_NO_FATAL_FAILURE(s.Go_With_A_Ctrl_C_In_Poll(1));
         const Debug_Message stop = s.Step_From(main);
         EXPECT_EQ(Word(stop, Stop_Kind), Breakpoint_Stop);
         EXPECT_EQ(Word(stop, Stop_Pc), main);
       }},
      {"KeptDataBreakpointStopAtAGoTheTargetRefuses",
       {"delay-call wtxEventGet 1 1000", "fail-call wtxContextCont 1 after 1"},
       [](Session &s) {
         ASSERT_NO_FATAL_FAILURE(s.Hello_With_A_Data_Breakpoint());
         ASSERT_NO_FATAL_FAILURE(s.Go_With_A_Ctrl_C_In_Poll(1));
         EXPECT_EQ(s.Go(), Data_Breakpoint_Stop);
       }},
      {"KeptConsoleReadAtAGoTheTargetRefuses",
       // console_echo's first poll brings its read; the refused go finds it
       // kept, but a read is no stop: the go is answered where the program
       // stands, and the read is served once the program runs again.
       {"delay-call wtxEventGet 1 1000", "fail-call wtxContextCont 1 after 1"},
       [](Session &s) {
         ASSERT_EQ(s.Load(Example("console_echo.zef")), OK);
         s.Start_Program();
         ASSERT_NO_FATAL_FAILURE(s.Go_With_A_Ctrl_C_In_Poll(1));
         EXPECT_EQ(Word(s.Answered_At_Once(Request(DMSG_DO_GO)), Stop_Kind),
                   Standing);
         s.peer->Type("echoed line\nquit\n");
         EXPECT_EQ(s.Go(), Exit_Stop);
         EXPECT_TRUE(s.peer->Wait_For_Output("echoed line\n", 2s));
       }},
      {"RefusedGoAfterACtrlCThatKeptNothing",
       {"delay-call wtxEventGet 1 1000", "fail-call wtxContextCont 1 after 1"},
       [](Session &s) {
         Refused_After_A_Ctrl_C_That_Kept_Nothing(
             s, [](int32_t) { return Request(DMSG_DO_GO); });
       }},
      {"RefusedStepAfterACtrlCThatKeptNothing",
       {"delay-call wtxEventGet 1 1000", "fail-call wtxContextStep 1"},
       [](Session &s) {
         Refused_After_A_Ctrl_C_That_Kept_Nothing(s, Session::Step_Request);
       }},
      {"CtrlCAtAReportedKeptStop",
       // The next go reports the stop at main that a Ctrl-C kept; hello then
       // stands there as at any stop. A Ctrl-C has nothing to stop, and the
       // next go runs hello to its end.
       {"delay-call wtxEventGet 1 1000"},
       [](Session &s) {
         const int32_t main = s.Hello_With_A_Breakpoint_At_Main();
         ASSERT_NO_FATAL_FAILURE(s.Go_With_A_Ctrl_C_In_Poll(1));
         const Debug_Message kept = s.Answered_At_Once(Request(DMSG_DO_GO));
         ASSERT_EQ(Word(kept, Stop_Kind), Breakpoint_Stop);
         ASSERT_EQ(Word(kept, Stop_Pc), main);
         s.peer->Interrupt();
         std::this_thread::sleep_for(300ms);
         EXPECT_EQ(s.Go(), Exit_Stop) << "the Ctrl-C at the stop was kept";
         EXPECT_EQ(s.Greetings(1), 1u);
       }},
      // hello's exit met a Ctrl-C (its go's second poll, which brings it,
      // held 600 ms): the go is answered with the interrupt stop, and the
      // exit is kept for the next go. A Ctrl-C there has nothing to stop:
      // the target is not waited for.
      {"CtrlCAtAStopThatKeptTheExit",
       {"delay-call wtxEventGet 2 600"},
       [](Session &s) {
         ASSERT_EQ(s.Load(Example("hello.zef")), OK);
         s.Start_Program();
         ASSERT_NO_FATAL_FAILURE(s.Go_With_A_Ctrl_C_In_Poll(2));
         s.peer->Interrupt();
         std::this_thread::sleep_for(300ms);
         EXPECT_EQ(Word(s.Answered_At_Once(Request(DMSG_DO_GO)), Stop_Kind),
                   Exit_Stop);
         EXPECT_EQ(s.peer->Output().find("awaiting response"),
                   std::string::npos);
       }},
      {"CtrlCAtAnInterruptStopThatKeptNothing",
       {},
       [](Session &s) {
         ASSERT_EQ(s.Load(Example("forever.zef")), OK);
         s.Start_Program();
         s.Go_And_Expect_It_Runs_Until_A_Ctrl_C();
         s.peer->Interrupt();
         std::this_thread::sleep_for(300ms);
         EXPECT_EQ(s.peer->Output().find("awaiting response"),
                   std::string::npos);
         s.Go_And_Expect_It_Runs_Until_A_Ctrl_C();
       }},
      // forever stopped by a Ctrl-C stands where its run time holds it; a
      // breakpoint is set on its loop. The go (or step) that follows must
      // take the task to that breakpoint once: the one hit answers it, and
      // nothing is left for the go after the breakpoint is gone, which
      // lets the program run. On a target that runs between calls, and on
      // one that stands still between them.
      {"GoAfterTheStopOfACtrlCMeetsABreakpointOnce",
       {},
       Go_After_A_Ctrl_C_Meets_A_Breakpoint},
      {"GoAfterTheStopOfACtrlCMeetsABreakpointOnceOnAStillTarget",
       {"run-between-calls 0"},
       Go_After_A_Ctrl_C_Meets_A_Breakpoint},
      {"StepAfterTheStopOfACtrlCLeavesNoBreakpointHit",
       {},
       Step_After_A_Ctrl_C_Leaves_No_Breakpoint_Hit},
      {"StepAfterTheStopOfACtrlCLeavesNoBreakpointHitOnAStillTarget",
       {"run-between-calls 0"},
       Step_After_A_Ctrl_C_Leaves_No_Breakpoint_Hit},
      // runs_then_ends placed by its loop count on the simulated target
      // that runs its tasks 100 instructions before each call besides the
      // poll: the three calls of the go that release its run time's hold
      // after the task's resume (the routine's symbol, the free of that
      // record, the call) run it 300 instructions, the go's first poll for
      // events 2000 more, the first call of the Ctrl-C's handling after it
      // up to 100 more. At 775 loops it comes to `reached` after 2347 (and
      // ends after 2356): inside the Ctrl-C's handling; at 1000, after 3022:
      // after the stop.
      {"ExitWhileACtrlCIsActedOnIsTheNextGosAnswer",
       {"run-between-calls 100", "delay-call wtxEventGet 2 1000"},
       [](Session &s) {
         s.Runs_Then_Ends(775, 0);
         const Debug_Message stop = s.Go_With_A_Ctrl_C_As_It_Runs();
         EXPECT_EQ(Word(stop, Stop_Pc), 0) << "it had ended by the stop";
         const Debug_Message exit = s.Answered_At_Once(Request(DMSG_DO_GO));
         EXPECT_EQ(Word(exit, Stop_Kind), Exit_Stop);
       }},
      {"ExitWhileACtrlCIsActedOnIsTheNextStepsAnswer",
       {"run-between-calls 100", "delay-call wtxEventGet 2 1000"},
       [](Session &s) {
         s.Runs_Then_Ends(775, 0);
         s.Go_With_A_Ctrl_C_As_It_Runs();
         EXPECT_EQ(
             Word(s.Answered_At_Once(Session::Step_Request(0)), Stop_Kind),
             Exit_Stop);
       }},
      {"ExitAfterTheStopOfACtrlC",
       {"run-between-calls 100", "delay-call wtxEventGet 2 1000"},
       [](Session &s) {
         const int32_t reached = s.Runs_Then_Ends(1000, 0);
         const Debug_Message stop = s.Go_With_A_Ctrl_C_As_It_Runs();
         EXPECT_GE(Word(stop, Stop_Pc), Word(s.Symbol("before"), 4))
             << "in its first loop";
         EXPECT_LT(Word(stop, Stop_Pc), reached);
         EXPECT_EQ(s.Go(), Exit_Stop);
       }},
      {"BreakpointHitWhileACtrlCIsActedOnIsTheNextGosAnswer",
       {"run-between-calls 100", "delay-call wtxEventGet 3 1000"},
       [](Session &s) {
         // It would end right after the breakpoint, were it let go on.
         const int32_t reached = s.Runs_Then_Ends(775, 0, true);
         EXPECT_EQ(Word(s.Go_With_A_Ctrl_C_As_It_Runs(), Stop_Pc), reached)
             << "it stands at the breakpoint";
         // A Ctrl-C while the go looks for what is pending finds the
         // program stopped: it does nothing.
         s.Send_And_Interrupt_In(Request(DMSG_DO_GO), "wtxEventGet");
         const auto hit = s.peer->Receive(5s);
         ASSERT_TRUE(hit) << "the go was not answered at once";
         EXPECT_EQ(Word(*hit, Stop_Kind), Breakpoint_Stop);
         EXPECT_EQ(Word(*hit, Stop_Pc), reached);
         EXPECT_EQ(s.Calls_Of("wtxContextCont").size(), 1u)
             << "let go on past the breakpoint (the first go's is the start's)";
         EXPECT_EQ(s.Go(), Exit_Stop);
       }},
      {"BreakpointHitWhileACtrlCIsActedOnIsTheNextStepsAnswer",
       {"run-between-calls 100", "delay-call wtxEventGet 2 1000"},
       [](Session &s) {
         // It would run on long after the breakpoint.
         const int32_t reached = s.Runs_Then_Ends(775, 100000, true);
         s.Go_With_A_Ctrl_C_As_It_Runs();
         const Debug_Message hit = s.Stop_After(Session::Step_Request(reached));
         EXPECT_EQ(Word(hit, Stop_Kind), Breakpoint_Stop);
         EXPECT_EQ(Word(hit, Stop_Pc), reached);
         EXPECT_EQ(s.Go(), Exit_Stop);
       }},
      {"BreakpointHitAfterTheStopOfACtrlC",
       {"run-between-calls 100", "delay-call wtxEventGet 2 1000"},
       [](Session &s) {
         const int32_t reached = s.Runs_Then_Ends(1000, 100000, true);
         EXPECT_LT(Word(s.Go_With_A_Ctrl_C_As_It_Runs(), Stop_Pc), reached);
         const Debug_Message hit = s.Stop_After(Request(DMSG_DO_GO));
         EXPECT_EQ(Word(hit, Stop_Kind), Breakpoint_Stop);
         EXPECT_EQ(Word(hit, Stop_Pc), reached);
         EXPECT_EQ(s.Go(), Exit_Stop);
       }},
      // A go or step that the target refuses lets nothing run: the run
      // time's hold is released only once the target has taken the task's
      // continue or step. The Ctrl-C's stop holds runs_then_ends some 50
      // instructions before `reached` at 910 loops (after 2752
      // instructions): let go before the refused call, it would come there
      // within it. It stands where it stopped; the go after it takes it on.
      {"ARefusedGoLetsNothingRun",
       {"run-between-calls 100", "delay-call wtxEventGet 2 1000",
        "fail-call wtxContextCont 1 after 1"},
       [](Session &s) {
         const int32_t reached = s.Runs_Then_Ends(910, 0);
         const Debug_Message stop = s.Go_With_A_Ctrl_C_As_It_Runs();
         EXPECT_GE(Word(stop, Stop_Pc), Word(s.Symbol("before"), 4))
             << "in its first loop";
         EXPECT_LT(Word(stop, Stop_Pc), reached);
         const Debug_Message refused = s.Answered_At_Once(Request(DMSG_DO_GO));
         EXPECT_EQ(Word(refused, Stop_Kind), Standing);
         EXPECT_EQ(Word(refused, Stop_Pc), Word(stop, Stop_Pc));
         EXPECT_EQ(s.Go(), Exit_Stop);
       }},
      {"ARefusedStepLetsNothingRun",
       {"run-between-calls 100", "delay-call wtxEventGet 2 1000",
        "fail-call wtxContextStep 1"},
       [](Session &s) {
         const int32_t reached = s.Runs_Then_Ends(910, 0, true);
         const Debug_Message stop = s.Go_With_A_Ctrl_C_As_It_Runs();
         EXPECT_LT(Word(stop, Stop_Pc), reached) << "not there yet";
         const Debug_Message refused =
             s.Answered_At_Once(Session::Step_Request(Word(stop, Stop_Pc)));
         EXPECT_EQ(Word(refused, Stop_Kind), Standing);
         EXPECT_EQ(Word(refused, Stop_Pc), Word(stop, Stop_Pc));
         const Debug_Message hit = s.Stop_After(Request(DMSG_DO_GO));
         EXPECT_EQ(Word(hit, Stop_Kind), Breakpoint_Stop);
         EXPECT_EQ(Word(hit, Stop_Pc), reached);
       }},
      // writes_then_reaches at 775 loops writes its line inside the
      // Ctrl-C's handling (after 2351 instructions, counted as for
      // runs_then_ends above) and comes to the breakpoint at `reached` in
      // the call after it: the target server holds the line, then the hit.
      // The next go takes the line and is answered with the hit, at once,
      // also where the target server answers each poll in 2.1 s, so that
      // taking the line alone outlasts the time a program that still sends
      // is given.
      {"BreakpointHitBehindALineWhileACtrlCIsActedOnIsTheNextGosAnswer",
       {"run-between-calls 100", "delay-call wtxEventGet 2 1000"},
       Breakpoint_Hit_Behind_A_Line_Answers_The_Next_Go},
      {"BreakpointHitBehindALineIsTheNextGosAnswerOnASlowTargetServer",
       {"run-between-calls 100", "delay-call wtxEventGet 4 2100"},
       Breakpoint_Hit_Behind_A_Line_Answers_The_Next_Go},
      {"GoAfterTheStopOfAProgramItsRunTimeCannotHoldLetsItRunAfterAWhile",
       {"missing-routine _ada_dbg_suspend"},
       [](Session &s) {
         Go_After_A_Stop_That_Could_Not_Hold_Lets_It_Run(s, false);
       }},
      {"GoAfterTheStopOfAProgramItsRunTimeCannotHoldOnASlowTargetServer",
       {"missing-routine _ada_dbg_suspend", "delay-call wtxEventGet 100000 1"},
       [](Session &s) {
         Go_After_A_Stop_That_Could_Not_Hold_Lets_It_Run(s, false);
       }},
      {"GoAfterACtrlCWhoseHoldWasRefusedOnASlowTargetServer",
       // The direct calls before the Ctrl-C's _ada_dbg_suspend: the
       // download's eight (its directory, the open of the console's
       // channel, three reads and three redirects of the standard
       // descriptors), the first go's resume, the breakpoint stop's suspend
       // and the second go's resume.
       {"fail-call wtxDirectCall 1 after 11",
        "delay-call wtxEventGet 100000 1"},
       [](Session &s) {
         Go_After_A_Stop_That_Could_Not_Hold_Lets_It_Run(s, true);
       }},
      {"ExitBeforeARefusedContinueOfAProgramItsRunTimeCannotHold",
       // runs_then_ends, which the Ctrl-C's stop cannot hold, runs on while
       // the next go looks at what is pending; at 1610 loops it ends just
       // after that look, before the continue, which the target refuses for
       // an ended task. The exit that came meanwhile is the go's answer.
       {"run-between-calls 100", "delay-call wtxEventGet 2 1000",
        "missing-routine _ada_dbg_suspend"},
       [](Session &s) {
         s.Runs_Then_Ends(1610, 0);
         s.Go_With_A_Ctrl_C_As_It_Runs();
         const Debug_Message exit = s.Answered_At_Once(Request(DMSG_DO_GO));
         EXPECT_EQ(Word(exit, Stop_Kind), Exit_Stop);
         EXPECT_TRUE(s.peer->Wait_For_Output("(wtxContextCont) failed", 5s))
             << "the continue was taken";
       }},
      {"StopOfATaskThatEndedBeforeItsPcWasRead",
       // The child stops at its breakpoint; its program ends every task,
       // the child's too, before zentha has read where the child stands.
       // The stop is still told (where it stood cannot be read any more),
       // zentha serves on, and the next go tells the program's end.
       {"run-between-calls 100"},
       [](Session &s) {
         ASSERT_EQ(s.Load(Test_Program("child_stops_as_all_end.zef")), OK);
         s.Start_Program();
         const int32_t child = Word(s.Symbol("child"), 4);
         ASSERT_EQ(
             Status(s.Ask(With_Word(DMSG_SETBRK, 4, child), DMSG_SETBRK_ACK)),
             OK);
         const Debug_Message stop = s.Stop_After(Request(DMSG_DO_GO));
         EXPECT_EQ(Word(stop, Stop_Kind), Breakpoint_Stop);
         EXPECT_EQ(Word(stop, Stop_Pc), 0);
         EXPECT_EQ(Word(s.Answered_At_Once(Request(DMSG_DO_GO)), Stop_Kind),
                   Exit_Stop);
       }},
      {"EveryStopOnATargetThatRunsInTheBackgroundIsToldOnceWhereItHappened",
       // The target runs its tasks all the time, also while zentha serves
       // and while it acts on a Ctrl-C. runs_then_ends, with a breakpoint
       // at `reached`, is interrupted now and then on its way there. Whatever
       // the timing, every go is answered, with an interrupt stop in its
       // loop, the breakpoint stop at `reached` once, and then its exit.
       {"run-in-background"},
       [](Session &s) {
         const int32_t reached = s.Runs_Then_Ends(300000, 0, true);
         int hits = 0;
         for (int go = 0;; ++go) {
           ASSERT_LT(go, 100) << "no end";
           s.peer->Send(Request(DMSG_DO_GO));
           // A few Ctrl-Cs while it runs, or (late) while it stands.
           if (go < 5) {
             std::this_thread::sleep_for(200ms);
             s.peer->Interrupt();
           }
           const Debug_Message stop = s.Stop_Report();
           const int32_t kind = Word(stop, Stop_Kind);
           if (kind == Exit_Stop)
             break;
           if (kind == Breakpoint_Stop) {
             ++hits;
             EXPECT_EQ(Word(stop, Stop_Pc), reached);
             continue;
           }
           ASSERT_EQ(kind, Interrupt_Stop);
           EXPECT_GE(Word(stop, Stop_Pc), Word(s.Symbol("before"), 4))
               << "in its loop";
           EXPECT_LT(Word(stop, Stop_Pc), reached);
         }
         EXPECT_EQ(hits, 1);
       }},
      {"AttachToATaskThatDoesNotExist",
       {Forever_Out()},
       [](Session &s) {
         s.Start_Program();
         Debug_Message attach = Request(DMSG_ATTACH, 8, "forever.zef");
         attach.Set(Word_Field{4}, 0x777000);
         EXPECT_NE(Status(s.Ask(attach, DMSG_ATTACH_ACK)), OK);
         // The go is for the started program's task.
         s.Go_And_Expect_It_Runs_Until_A_Ctrl_C();
       }},
      // The first download's direct calls: ioDefPathSet, open, the three
      // ioGlobalStdGet, then ioGlobalStdSet(0, fd) and ioGlobalStdSet(1, fd).
      {"RefusedStdInRedirectAtTheFirstDownload",
       {"fail-call wtxDirectCall 1 after 5"},
       [](Session &s) {
         Echo_After_A_Refused_Redirect(s, "std-in", "std-out");
       }},
      {"RefusedStdOutRedirectAtTheFirstDownload",
       {"fail-call wtxDirectCall 1 after 6"},
       [](Session &s) {
         Echo_After_A_Refused_Redirect(s, "std-out", "std-in");
       }},
      {"TypedLineAfterARefusedStdOutRedirect",
       {"fail-call wtxDirectCall 1 after 6"},
       Typed_Line_Without_A_Console},
  };
  return rows;
}

class Zentha_After_A_Failure : public testing::TestWithParam<Row> {};

TEST_P(Zentha_After_A_Failure, TheNextStepGoesAsInAFreshSession) {
  Session session(GetParam().description);
  GetParam().steps(session);
  if (!HasFailure())
    return;
  // flood relays megabytes: its end is what tells.
  const std::string output = session.peer->Output();
  if (output.size() <= Output_Shown)
    std::cout << "zentha's output:\n" << output;
  else
    std::cout << "zentha's output, its last " << Output_Shown << " bytes:\n"
              << output.substr(output.size() - Output_Shown);
}

INSTANTIATE_TEST_SUITE_P(Rows, Zentha_After_A_Failure,
                         testing::ValuesIn(Rows()),
                         [](const auto &info) { return info.param.name; });

} // namespace
