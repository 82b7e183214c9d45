// Whole debugging sessions through the built daemon: programs loaded (with
// the real download wait), started, stopped at breakpoints, stepped, read,
// relayed, interrupted with Ctrl-C and killed.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "debugger_peer.h"
#include "tests/target_client/client_fixture.h"

namespace {

using namespace peer_test;

uint32_t Big_Endian(const Debug_Message &m, std::size_t offset) {
  const uint8_t *b = m.Data() + offset;
  return uint32_t{b[0]} << 24 | uint32_t{b[1]} << 16 | uint32_t{b[2]} << 8 |
         b[3];
}

// A daemon on the simulated target, its working directory a fresh one, the
// target described by the lines given.
class Session : public testing::Test {
protected:
  void Start(const std::vector<std::string> &description = {},
             const std::vector<std::string> &arguments = {}) {
    Launch launch{.Arguments = arguments,
                  .Environment = environment,
                  .Directory = directory.path().string(),
                  .Nonblocking_Channel = nonblocking_channel,
                  .Program = program};
    launch.Environment["VXTARGET"] = "sim";
    if (directory_removed) {
      launch.Directory += "/gone";
      std::filesystem::create_directory(launch.Directory);
      launch.Remove_Directory = true;
    }
    if (!description.empty())
      launch.Environment["SIMTARGET_CONFIG"] =
          Description_File(directory.path().string(), description);
    peer = std::make_unique<Debugger_Peer>(launch);
    peer->Receive_Greeting();
  }

  Debug_Message Ask(const Debug_Message &request, int32_t reply_tag) {
    return peer->Ask(request, reply_tag);
  }

  // The stop report that follows a request letting the target run.
  Debug_Message Stop_Report(std::chrono::milliseconds limit = 10s) {
    auto report = peer->Receive(limit);
    if (!report)
      throw std::runtime_error("no stop report; output:\n" + peer->Output());
    EXPECT_EQ(report->Tag(), 4);
    for (std::size_t i = 40; i < 44; ++i)
      EXPECT_EQ(report->Get(Byte_Field{i}), 0);
    for (std::size_t i = 48; i < Block_Bytes; ++i)
      EXPECT_EQ(report->Get(Byte_Field{i}), 0);
    return *report;
  }

  int32_t Symbol(const std::string &name) {
    const Debug_Message reply = Ask(Request(45, 4, name), 46);
    EXPECT_EQ(reply.Get(Byte_Field{8}), 0) << name;
    return Word(reply, 4);
  }

  int32_t Start_Program() {
    const Debug_Message started = Ask(Request(76, 4, "__start"), 77);
    EXPECT_EQ(started.Get(Byte_Field{4}), 0);
    return Word(started, 8);
  }

  // Loads hello.zef, starts it, looks up main and lets the program run to
  // its exit: the replies and the stop report, in order.
  std::vector<Debug_Message> Run_Hello_To_Its_Exit() {
    std::vector<Debug_Message> replies;
    replies.push_back(Ask(Request(25, 4, Example("hello.zef")), 26));
    replies.push_back(Ask(Request(76, 4, "__start"), 77));
    replies.push_back(Ask(Request(45, 4, "main"), 46));
    peer->Send(Request(8));
    replies.push_back(Stop_Report());
    EXPECT_EQ(Word(replies.back(), 12), 4) << "the program's exit";
    return replies;
  }

  // Sends the request, and a Ctrl-C while it is served.
  void Send_And_Interrupt(const Debug_Message &request,
                          std::chrono::milliseconds after) {
    peer->Send(request);
    std::this_thread::sleep_for(after);
    peer->Interrupt();
  }

  // Sends the request, and a Ctrl-C once the target server has been given
  // the call named (the call log is the file `calls`).
  void Send_And_Interrupt_In(const Debug_Message &request,
                             const std::string &calls,
                             const std::string &call) {
    peer->Send_And_Interrupt_In(request, calls, call);
  }

  client_test::Scoped_Work_Directory directory;
  std::unique_ptr<Debugger_Peer> peer;
  // The tests' build pauses 50 ms in a download instead of 5 s.
  std::string program = ZENTHA_PATH;
  // The channel descriptors the daemon gets non-blocking.
  std::vector<int> nonblocking_channel;
  // Set in the daemon's environment besides VXTARGET.
  std::map<std::string, std::string> environment;
  // The daemon starts in a working directory that was removed.
  bool directory_removed = false;
};

TEST_F(Session, LoadStartBreakStepReadRelayAndExit) {
  Start();
  const Debug_Message loaded = Ask(Request(25, 4, Example("hello.zef")), 26);
  EXPECT_EQ(Word(loaded, 4), 1);
  EXPECT_EQ(Word(loaded, 8), 0);
  EXPECT_EQ(Word(loaded, 12), 0);
  EXPECT_EQ(Word(loaded, 16), 1);
  EXPECT_EQ(loaded.Get(Byte_Field{20}), 0);

  const int32_t task = Start_Program();
  EXPECT_NE(task, 0);
  EXPECT_EQ(Word(Ask(Request(78), 79), 4), task);

  const int32_t main = Symbol("main");
  const Debug_Message code = Ask(With_Words(17, {{4, main}, {8, 4}}), 18);
  const Debug_Message set = Ask(With_Words(9, {{4, main}}), 10);
  EXPECT_EQ(set.Get(Byte_Field{12}), 0);
  EXPECT_EQ(std::memcmp(set.Data() + 8, code.Data() + 13, 4), 0)
      << "the word the breakpoint replaced, raw";

  peer->Send(Request(8));
  const Debug_Message at_break = Stop_Report();
  EXPECT_EQ(Word(at_break, 4), main);
  EXPECT_EQ(Word(at_break, 8), 20);
  EXPECT_EQ(Word(at_break, 12), 2) << "a breakpoint";
  EXPECT_EQ(std::memcmp(at_break.Data() + 44, code.Data() + 13, 4), 0);

  const Debug_Message registers = Ask(With_Words(13, {{4, 0}}), 14);
  EXPECT_EQ(Big_Endian(registers, 12 + 4 * 32), static_cast<uint32_t>(main))
      << "the instruction address, as the target holds it";

  Debug_Message step = With_Words(7, {{4, main}, {8, main}});
  peer->Send(step);
  const Debug_Message stepped = Stop_Report();
  EXPECT_EQ(Word(stepped, 12), 1) << "a step";
  EXPECT_EQ(Word(stepped, 4), main + 8) << "past the two-word instruction";

  const Debug_Message greeting =
      Ask(With_Words(17, {{4, 0x00108000}, {8, 22}}), 18);
  EXPECT_EQ(
      std::string(reinterpret_cast<const char *>(greeting.Data()) + 13, 22),
      "Hello from the target\n");

  EXPECT_EQ(Ask(With_Words(11, {{4, main}}), 12).Get(Byte_Field{8}), 0);
  peer->Send(Request(8));
  const Debug_Message exited = Stop_Report();
  EXPECT_EQ(Word(exited, 12), 4) << "the program's exit";
  EXPECT_EQ(Word(exited, 4), 0);
  EXPECT_TRUE(peer->Wait_For_Output("Hello from the target\n"))
      << "the console output relayed";

  // A Ctrl-C while the next download runs stops the program as soon as it
  // runs.
  Send_And_Interrupt(Request(25, 4, Example("hello.zef")), 1s);
  auto reloaded = peer->Receive(15s);
  ASSERT_TRUE(reloaded);
  EXPECT_EQ(reloaded->Get(Byte_Field{20}), 0);
  const int32_t second = Start_Program();
  peer->Send(Request(8));
  const Debug_Message interrupted = Stop_Report();
  EXPECT_EQ(Word(interrupted, 12), 3) << "a user interrupt";
  EXPECT_EQ(Word(Ask(Request(78), 79), 4), second);

  peer->Send(Request(5));
  EXPECT_EQ(peer->Wait_Exit(), 0);
  EXPECT_TRUE(peer->Replies_End());
}

// A debugger whose pipes are non-blocking hands both channel descriptors
// over so: the daemon waits for each request and each reply as over blocking
// ones, and the session gives the same replies and stop report.
TEST_F(Session, ANonBlockingChannelServesTheSameSessionAsABlockingOne) {
  program = ZENTHA_FOR_TESTS_PATH;
  std::vector<std::vector<Debug_Message>> sessions;
  for (const std::vector<int> &nonblocking : {std::vector<int>{}, {8, 9}}) {
    SCOPED_TRACE(nonblocking.size());
    nonblocking_channel = nonblocking;
    Start();
    sessions.push_back(Run_Hello_To_Its_Exit());
    peer->Send(Request(5));
    EXPECT_EQ(peer->Wait_Exit(), 0) << peer->Output();
    EXPECT_EQ(peer->Errors(), "");
  }
  ASSERT_EQ(sessions[1].size(), sessions[0].size());
  for (std::size_t i = 0; i < sessions[0].size(); ++i)
    EXPECT_EQ(
        std::memcmp(sessions[1][i].Data(), sessions[0][i].Data(), Block_Bytes),
        0)
        << "reply " << i;
}

// At a stop, the wait for the next request on a non-blocking descriptor 8
// costs next to no processor.
TEST_F(Session, AtAStopTheWaitOnANonBlockingChannelCostsNothing) {
  program = ZENTHA_FOR_TESTS_PATH;
  nonblocking_channel = {8};
  Start();
  Run_Hello_To_Its_Exit();
  const auto used_before = peer->Processor_Time();
  std::this_thread::sleep_for(2s);
  EXPECT_LT(peer->Processor_Time() - used_before, 500ms)
      << "a wait that polls takes all of the 2 s";
  peer->Send(Request(5));
  EXPECT_EQ(peer->Wait_Exit(), 0);
}

TEST_F(Session, CtrlCStopsARunningProgramUntilItIsKilled) {
  Start({"load-module \"" + Example("forever.omf") + "\" as \"forever.omf\""});
  Start_Program();
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run);
    Send_And_Interrupt(Request(8), 200ms);
    const Debug_Message stop = Stop_Report();
    EXPECT_EQ(Word(stop, 12), 3);
    EXPECT_EQ(static_cast<uint32_t>(Word(stop, 4)) & 0xFFFF0000u, 0x00130000u)
        << "the pc inside the loop";
  }
  peer->Send(Request(5));
  EXPECT_EQ(peer->Wait_Exit(), 0);
  EXPECT_TRUE(peer->Replies_End());
}

// A continue or a step that the target server refuses leaves the program
// where it stands: the request is answered at once with a stop report of
// kind 0 at the task's pc, and the next one goes through. A Ctrl-C while the
// refused continue was held is dropped with it.
TEST_F(Session, ARefusedContinueOrStepIsAnsweredWhereTheProgramStands) {
  Start({"load-module \"" + Example("forever.omf") + "\" as \"forever.omf\"",
         "delay-call wtxContextCont 1 1000", "fail-call wtxContextCont 1",
         "fail-call wtxContextStep 1"});
  Start_Program();
  const int32_t entry = Symbol("__start");
  const int32_t spin = Symbol("spin");
  Ask(With_Words(9, {{4, spin}}), 10);
  const Debug_Message entry_word =
      Ask(With_Words(17, {{4, entry}, {8, 4}}), 18);

  Send_And_Interrupt(Request(8), 300ms);
  const Debug_Message not_gone = Stop_Report(3s);
  EXPECT_EQ(Word(not_gone, 12), 0) << "no event";
  EXPECT_EQ(Word(not_gone, 4), entry) << "the program never ran";
  EXPECT_EQ(Word(not_gone, 8), 0);
  EXPECT_EQ(std::memcmp(not_gone.Data() + 44, entry_word.Data() + 13, 4), 0);
  for (std::size_t offset = 16; offset < 40; offset += 4)
    EXPECT_EQ(Word(not_gone, offset), 0);

  peer->Send(Request(8));
  const Debug_Message at_break = Stop_Report();
  EXPECT_EQ(Word(at_break, 12), 2);
  EXPECT_EQ(Word(at_break, 4), spin);

  peer->Send(With_Words(7, {{4, spin}, {8, spin}}));
  const Debug_Message not_stepped = Stop_Report(3s);
  EXPECT_EQ(Word(not_stepped, 12), 0);
  EXPECT_EQ(Word(not_stepped, 4), spin);
  EXPECT_EQ(Word(not_stepped, 44), Word(at_break, 44));

  peer->Send(With_Words(7, {{4, spin}, {8, spin}}));
  EXPECT_EQ(Word(Stop_Report(), 12), 1) << "a step";
  peer->Send(Request(5));
  EXPECT_EQ(peer->Wait_Exit(), 0);
}

// A Ctrl-C while the wait for a target event fails: the program is stopped
// and reported, and serving goes on.
TEST_F(Session, ACtrlCDuringAFailedWaitIsReportedAndServingGoesOn) {
  Start({"load-module \"" + Example("forever.omf") + "\" as \"forever.omf\"",
         "delay-call wtxEventGet 1 2000", "fail-call wtxEventGet 1"});
  Start_Program();
  Send_And_Interrupt(Request(8), 500ms);
  const Debug_Message stop = Stop_Report();
  EXPECT_EQ(Word(stop, 12), 3) << "a user interrupt";
  EXPECT_EQ(static_cast<uint32_t>(Word(stop, 4)) & 0xFFFF0000u, 0x00130000u);
  EXPECT_EQ(Ask(With_Words(17, {{4, 0x2000}, {8, 4}}), 18).Get(Byte_Field{12}),
            0);
  peer->Send(Request(5));
  EXPECT_EQ(peer->Wait_Exit(), 0);
  EXPECT_NE(peer->Output().find("Orvo daemon: eventDesc is NULL\n"),
            std::string::npos);
}

// Memory requests of exactly 496 bytes, the whole data field, both ways:
// what is read is the target's memory as the description made it, and what
// is written is what the program then finds there and prints.
// A Ctrl-C while the target server holds a download, or the continue that
// lets the program run, is kept for the program: once a request lets it
// run, it is stopped and the stop reported as an interrupt of a running
// program is. The download is the session's first, or one served at a stop
// that a Ctrl-C made.
TEST_F(Session,
       ACtrlCWhileADownloadOrAContinueIsHeldStopsTheProgramOnceItRuns) {
  program = ZENTHA_FOR_TESTS_PATH;
  const std::string calls = directory.path().string() + "/calls.log";
  const auto send_and_interrupt_in = [&](const Debug_Message &request,
                                         const std::string &call) {
    Send_And_Interrupt_In(request, calls, call);
  };
  const Debug_Message load = Request(25, 4, Example("forever.zef"));
  struct Case {
    const char *name;
    std::string held_call;
    bool after_a_ctrl_c_stop;
  };
  const Case cases[] = {
      {"the first download", "wtxObjModuleLoad", false},
      {"a download at a Ctrl-C's stop", "wtxObjModuleLoad", true},
      {"a continue", "wtxContextCont", false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> description = {"delay-call " + c.held_call +
                                                " 1 1500",
                                            "call-log-file \"" + calls + "\""};
    if (c.after_a_ctrl_c_stop)
      description.push_back("load-module \"" + Example("forever.omf") +
                            "\" as \"forever.omf\"");
    Start(description);
    if (c.after_a_ctrl_c_stop) {
      Start_Program();
      send_and_interrupt_in(Request(8), "wtxEventGet");
      ASSERT_EQ(Word(Stop_Report(), 12), 3);
    }
    if (c.held_call == "wtxObjModuleLoad") {
      send_and_interrupt_in(load, c.held_call);
      const auto loaded = peer->Receive(15s);
      ASSERT_TRUE(loaded);
      EXPECT_EQ(loaded->Get(Byte_Field{20}), 0);
      Start_Program();
      peer->Send(Request(8));
    } else {
      Ask(load, 26);
      Start_Program();
      send_and_interrupt_in(Request(8), c.held_call);
    }
    // Without the kept request no stop would come at all: the limit is only
    // for a loaded machine.
    const auto stop = peer->Receive(15s);
    if (!stop) {
      ADD_FAILURE() << "no stop report";
      continue;
    }
    EXPECT_EQ(stop->Tag(), 4);
    EXPECT_EQ(Word(*stop, 12), 3) << "a user interrupt";
    EXPECT_EQ(static_cast<uint32_t>(Word(*stop, 4)) & 0xFFFF0000u, 0x00130000u)
        << "the pc inside the loop";
    peer->Send(Request(5));
    EXPECT_EQ(peer->Wait_Exit(), 0);
  }
}

// The download goes on through the data transfer that the host writes into
// the program, a symbol lookup and a memory write for each entry: a Ctrl-C
// while the target server holds the transfer is kept for the program as one
// during the load is, and the go stops it.
TEST_F(Session, ACtrlCDuringTheDownloadsDataTransferStopsTheProgramAtTheGo) {
  program = ZENTHA_FOR_TESTS_PATH;
  const std::string calls = directory.path().string() + "/calls.log";
  // forever has no ITERATIONS: the transfer looks for it, then writes the
  // segment starts, for which it asks the target server where the module is.
  environment["ORVO_PRODUCT_EXE_WRITE"] = "ITERATIONS:5";
  Start({"delay-call wtxObjModuleFindId 1 1500",
         "call-log-file \"" + calls + "\""});
  Send_And_Interrupt_In(Request(25, 4, Example("forever.zef")), calls,
                        "wtxObjModuleFindId");
  const auto loaded = peer->Receive(15s);
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->Get(Byte_Field{20}), 0);
  const std::string log = Read_File(calls);
  EXPECT_LT(log.find("wtxObjModuleLoad "), log.find("\"ITERATIONS\""))
      << "the transfer comes after the load";
  Start_Program();
  peer->Send(Request(8));
  const auto stop = peer->Receive(15s);
  ASSERT_TRUE(stop) << "no stop report";
  EXPECT_EQ(stop->Tag(), 4);
  EXPECT_EQ(Word(*stop, 12), 3) << "a user interrupt";
  peer->Send(Request(5));
  EXPECT_EQ(peer->Wait_Exit(), 0);
}

// Started in a working directory that was removed: a load by an absolute
// name needs none; one by a relative name is refused as a missing file is,
// and serving goes on.
TEST_F(Session, LoadsInAWorkingDirectoryThatWasRemoved) {
  program = ZENTHA_FOR_TESTS_PATH;
  directory_removed = true;
  for (const bool relative_first : {false, true}) {
    SCOPED_TRACE(relative_first ? "a relative name, then an absolute one"
                                : "an absolute name");
    Start();
    if (relative_first) {
      const Debug_Message refused = Ask(Request(25, 4, "hello.zef"), 26);
      EXPECT_NE(refused.Get(Byte_Field{20}), 0);
      EXPECT_TRUE(peer->Wait_For_Output(
          "hello.zef: no such file (the working directory cannot be read)\n"));
    }
    const std::vector<Debug_Message> replies = Run_Hello_To_Its_Exit();
    EXPECT_EQ(replies[0].Get(Byte_Field{20}), 0) << "the load";
    peer->Send(Request(5));
    EXPECT_EQ(peer->Wait_Exit(), 0);
    EXPECT_EQ(peer->Errors(), "");
  }
}

TEST_F(Session, MemoryRequestsOfTheWholeDataField) {
  constexpr std::size_t Whole = 496;
  std::string boot_line;
  for (std::size_t i = 0; i < Whole; ++i)
    boot_line += static_cast<char>('a' + i % 26);
  program = ZENTHA_FOR_TESTS_PATH;
  Start({"boot-line \"" + boot_line + "\""});

  const Debug_Message read = Ask(With_Words(17, {{4, 0x2100}, {8, Whole}}), 18);
  EXPECT_EQ(read.Get(Byte_Field{12}), 0);
  EXPECT_EQ(Word(read, 4), 0x2100);
  EXPECT_EQ(Word(read, 8), static_cast<int32_t>(Whole));
  EXPECT_EQ(
      std::string(reinterpret_cast<const char *>(read.Data()) + 13, Whole),
      boot_line);

  ASSERT_EQ(Ask(Request(25, 4, Example("hello.zef")), 26).Get(Byte_Field{20}),
            0);
  // The greeting the program prints, then its counter word at offset 24,
  // which it counts up before it prints; a NUL in the last byte.
  std::string text;
  for (std::size_t i = 0; i + 1 < Whole; ++i)
    text += static_cast<char>('A' + i % 26);
  text += '\0';
  constexpr int32_t greeting = 0x00108000;
  Debug_Message write = With_Words(19, {{4, greeting}, {8, Whole}});
  std::memcpy(write.Data() + 12, text.data(), Whole);
  EXPECT_EQ(Ask(write, 20).Get(Byte_Field{8}), 0);
  const Debug_Message back =
      Ask(With_Words(17, {{4, greeting}, {8, Whole}}), 18);
  EXPECT_EQ(Word(back, 8), static_cast<int32_t>(Whole));
  EXPECT_EQ(
      std::string(reinterpret_cast<const char *>(back.Data()) + 13, Whole),
      text);

  Start_Program();
  peer->Send(Request(8));
  EXPECT_EQ(Word(Stop_Report(), 12), 4) << "the program's exit";
  std::string printed = text.substr(0, Whole - 1);
  ++printed[27];
  EXPECT_TRUE(peer->Wait_For_Output(printed)) << peer->Output();
  peer->Send(Request(5));
  EXPECT_EQ(peer->Wait_Exit(), 0);
}

TEST_F(Session, AKillDuringAPendingInterruptLeavesTheDetachedTargetAlone) {
  Start({"load-module \"" + Example("forever.omf") + "\" as \"forever.omf\""});
  const int32_t spin = Symbol("spin");
  Start_Program();
  Ask(With_Words(9, {{4, spin}}), 10);
  peer->Send(Request(8));
  EXPECT_EQ(Word(Stop_Report(), 12), 2);
  // The Ctrl-C comes while the download runs; the kill then detaches.
  Send_And_Interrupt(Request(25, 4, Example("hello.zef")), 1s);
  ASSERT_TRUE(peer->Receive(15s));
  peer->Send(Request(5));
  EXPECT_EQ(peer->Wait_Exit(), 0);
  EXPECT_TRUE(peer->Replies_End()) << "no stop report after the kill";
}

TEST_F(Session, ALoadWhileAttachedLeavesTheAttachedTaskRunning) {
  Start({"load-module \"" + Example("forever.omf") + "\" as \"forever.out\""},
        {"-p"});
  const int32_t task = Start_Program();
  const Debug_Message attached = Ask(
      [&] {
        Debug_Message m = Request(80, 8, "forever.zef");
        m.Set(Word_Field{4}, task);
        return m;
      }(),
      81);
  EXPECT_EQ(attached.Get(Byte_Field{4}), 0);
  EXPECT_EQ(Word(attached, 8), task);
  EXPECT_EQ(Word(attached, 16), 0x00130000);

  const Debug_Message failed = Ask(Request(25, 4, "missing.zef"), 26);
  EXPECT_EQ(failed.Get(Byte_Field{20}), 0xFF);
  EXPECT_EQ(Word(failed, 4), 0);
  EXPECT_EQ(Word(failed, 16), 0);
  EXPECT_EQ(Ask(With_Words(68, {{4, task}}), 69).Get(Byte_Field{4}), 0)
      << "the attached task was not stopped for the load";

  // The failed download left no program task: the kill ends at once.
  peer->Send(Request(5));
  EXPECT_EQ(peer->Wait_Exit(), 0);
  const std::string log = Read_File("from_tdm.dat");
  EXPECT_NE(log.find("vw_attach()\n"), std::string::npos) << log;
  EXPECT_NE(log.find("vw_download()\n"), std::string::npos);
}

} // namespace
