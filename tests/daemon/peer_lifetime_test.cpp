// The daemon's life at its edges, through its tests' build: Ctrl-C in its
// first moments, with its standard input and output closed, at the main
// flow's turn and on its way out, and a debugger that goes away while the
// program runs or stands at a stop.
#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <ostream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "debugger_peer.h"
#include "tests/target_client/client_fixture.h"

namespace {

using namespace peer_test;

Launch On_The_Simulated_Target(const std::string &directory,
                               std::vector<std::string> arguments = {}) {
  return {.Arguments = std::move(arguments),
          .Environment = {{"VXTARGET", "sim"}},
          .Directory = directory,
          .Program = ZENTHA_FOR_TESTS_PATH};
}

// The debugger closes both its descriptors: the daemon ends, well within 2 s.
void Expect_Gone_Debugger_Ends_Session(Debugger_Peer &peer) {
  peer.Close_Requests();
  peer.Close_Replies();
  const auto closed = std::chrono::steady_clock::now();
  EXPECT_EQ(peer.Wait_Exit(10s), 0);
  EXPECT_LT(std::chrono::steady_clock::now() - closed, 2s)
      << "the end of the requests noticed in time";
}

std::size_t Count(std::string_view text, std::string_view piece) {
  std::size_t count = 0;
  for (std::size_t at = text.find(piece); at != std::string_view::npos;
       at = text.find(piece, at + piece.size()))
    ++count;
  return count;
}

// A daemon whose target writes its call log into the directory; the log's
// path.
std::string With_Call_Log(Launch &launch, const std::string &directory) {
  const std::string calls = directory + "/calls.log";
  launch.Environment["SIMTARGET_CONFIG"] =
      Description_File(directory, {"call-log-file \"" + calls + "\""});
  return calls;
}

// Whether the call log comes to show what the test looks for, within a
// generous limit.
bool Log_Comes_To(const std::string &calls,
                  const std::function<bool(const std::string &log)> &shows) {
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  do {
    if (shows(Read_File(calls)))
      return true;
    std::this_thread::sleep_for(20ms);
  } while (std::chrono::steady_clock::now() < deadline);
  return false;
}

// Whether the call log shows the target bringing the program's output to the
// daemon since the last continue.
bool Program_Writes(const std::string &calls) {
  return Log_Comes_To(calls, [](const std::string &log) {
    const std::size_t go = log.rfind("wtxContextCont");
    return go != std::string::npos &&
           Count(std::string_view(log).substr(go), "wtxResultFree") >= 10;
  });
}

// The debugger is told of a stop by user interrupt; it then kills the
// program and the daemon ends.
void Expect_User_Interrupt_Reported(Debugger_Peer &peer) {
  const auto stop = peer.Receive(10s);
  ASSERT_TRUE(stop) << "no stop report";
  EXPECT_EQ(stop->Tag(), 4);
  EXPECT_EQ(stop->Get(Word_Field{12}), 3) << "a user-interrupt stop";
  peer.Send(Request(5));
  EXPECT_EQ(peer.Wait_Exit(), 0);
}

// The traffic log of a session whose debugger went away: the target was
// released once, and that is the last of the traffic.
void Expect_Released_Once(const std::string &traffic_log) {
  const std::string log = Read_File(traffic_log);
  EXPECT_EQ(Count(log, "vw_unload()\n"), 1u) << log;
  EXPECT_EQ(Count(log, "vw_quit()\n"), 1u) << log;
  EXPECT_TRUE(log.ends_with("vw_connect_to_socket()\nvw_unload()\nvw_quit()\n"))
      << log;
}

TEST(Lifetime, CtrlCBeforeTheHandlerIsInPlaceWaitsForIt) {
  client_test::Scoped_Work_Directory directory;
  Launch launch = On_The_Simulated_Target(directory.path().string());
  launch.Environment["ZENTHA_TEST_START_HOLD_MS"] = "300";
  Debugger_Peer peer(launch);
  ASSERT_TRUE(peer.Wait_For_Errors("holding start-up\n"));
  for (int i = 0; i < 3; ++i) {
    peer.Interrupt();
    std::this_thread::sleep_for(20ms);
  }
  peer.Receive_Greeting();
  peer.Send(Request(5));
  EXPECT_EQ(peer.Wait_Exit(), 0);
}

TEST(Lifetime, CtrlCOnTheWayOutLeavesTheEndOrderly) {
  client_test::Scoped_Work_Directory directory;
  for (int run = 0; run < 5; ++run) {
    SCOPED_TRACE(run);
    Debugger_Peer peer(On_The_Simulated_Target(directory.path().string()));
    peer.Receive_Greeting();
    std::thread interrupts([&] { peer.Interrupt_Until_Ended(50us); });
    peer.Send(Request(5));
    interrupts.join();
    EXPECT_EQ(peer.Wait_Exit(), 0);
  }
}

// Started with its standard input and output closed, the daemon still
// answers a Ctrl-C while the program writes: the descriptors it makes for
// itself never take the standard numbers.
TEST(Lifetime, CtrlCIsAnsweredWhenStartedWithInputAndOutputClosed) {
  client_test::Scoped_Work_Directory directory;
  Launch launch = On_The_Simulated_Target(directory.path().string());
  launch.Closed_Standard = {0, 1};
  const std::string calls = With_Call_Log(launch, directory.path().string());
  Debugger_Peer peer(launch);
  peer.Receive_Greeting();
  ASSERT_TRUE(Load_And_Start(peer, Test_Program("chatter.zef")));
  peer.Send(Request(8));
  ASSERT_TRUE(Program_Writes(calls));
  peer.Interrupt();
  Expect_User_Interrupt_Reported(peer);
}

// A Ctrl-C that comes while the main flow looks whether its debugger went
// away, during a stream of output, is kept for the next wait and reported.
TEST(Lifetime, ACtrlCAtTheTurnForTheDebuggerIsReported) {
  client_test::Scoped_Work_Directory directory;
  Launch launch = On_The_Simulated_Target(directory.path().string());
  launch.Environment["ZENTHA_TEST_INTERRUPT_AT_TURN"] = "1";
  Debugger_Peer peer(launch);
  peer.Receive_Greeting();
  ASSERT_TRUE(Load_And_Start(peer, Test_Program("chatter.zef")));
  peer.Send(Request(8));
  Expect_User_Interrupt_Reported(peer);
  EXPECT_NE(peer.Output().find("chatter\n"), std::string::npos)
      << "the program wrote before the turn";
}

// The debugger closes both its descriptors while the program writes line
// after line without a pause, so that the wait for the program's next event
// always has output to relay: the daemon still notices in time, stops and
// unloads the program once, detaches and ends. The output up to then arrives
// whole and in order. The same with descriptor 8 handed over non-blocking.
class Departure : public testing::TestWithParam<std::vector<int>> {};

TEST_P(Departure,
       ADebuggerGoneWhileTheProgramWritesWithoutAPauseEndsTheSession) {
  client_test::Scoped_Work_Directory directory;
  Launch launch = On_The_Simulated_Target(directory.path().string(), {"-p"});
  launch.Nonblocking_Channel = GetParam();
  const std::string calls = With_Call_Log(launch, directory.path().string());
  Debugger_Peer peer(launch);
  peer.Receive_Greeting();
  ASSERT_TRUE(Load_And_Start(peer, Test_Program("chatter.zef")));
  peer.Send(Request(8));
  ASSERT_TRUE(peer.Wait_For_Output("chatter\nchatter\n"));
  std::this_thread::sleep_for(1s);

  Expect_Gone_Debugger_Ends_Session(peer);

  const std::string output = peer.Output();
  const std::size_t lines_start = output.find("chatter\n");
  ASSERT_NE(lines_start, std::string::npos);
  const std::string lines = output.substr(lines_start);
  std::size_t whole_lines = 0;
  for (std::size_t at = 0;
       at + 8 <= lines.size() && lines.compare(at, 8, "chatter\n") == 0;
       at += 8)
    ++whole_lines;
  EXPECT_EQ(whole_lines * 8, lines.size()) << "lines whole and in order";

  // After the continue that let it run: the program stopped, unloaded, the
  // target left.
  const std::string log = Read_File(calls);
  const std::size_t go = log.rfind("wtxContextCont");
  ASSERT_NE(go, std::string::npos);
  const std::string after_go = log.substr(go);
  std::size_t at = 0;
  for (const std::string call :
       {"wtxSymFind {10 0 \"_a_stop\"", "wtxDirectCall", "wtxObjModuleUnload",
        "wtxToolDetach", "wtxTerminate"}) {
    at = after_go.find(call, at);
    ASSERT_NE(at, std::string::npos) << call << " in order after the go";
  }
  Expect_Released_Once(directory.path().string() + "/from_tdm.dat");
}

INSTANTIATE_TEST_SUITE_P(Lifetime, Departure,
                         testing::Values(std::vector<int>{},
                                         std::vector<int>{8}),
                         [](const auto &channel) {
                           return channel.param.empty() ? "Blocking"
                                                        : "NonBlocking";
                         });

// A traffic log ("-p") that can grow no further, past a file size limit,
// ends the daemon with a line that names the file and what failed, and
// status 1; under a limit the session does not reach, it ends as usual.
TEST(Lifetime, ATrafficLogThatCannotGrowEndsTheDaemonNamingIt) {
  struct Case {
    const char *name;
    rlim_t limit;
    int status;
    const char *errors;
  };
  // The start-up's line fills the smaller limit exactly: the greeting comes,
  // and the download's first line finds the file full.
  const Case cases[] = {
      {"outgrown by the download", std::strlen("vw_initialize()\n"), 1,
       "zentha: ended by from_tdm.dat: File too large\n"},
      {"not reached", 1024 * 1024, 0, ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    client_test::Scoped_Work_Directory directory;
    Launch launch = On_The_Simulated_Target(directory.path().string(), {"-p"});
    launch.File_Size_Limit = c.limit;
    Debugger_Peer peer(launch);
    peer.Receive_Greeting();
    peer.Send(Request(25, 4, Example("hello.zef")));
    const bool loaded = peer.Receive(30s).has_value();
    EXPECT_EQ(loaded, c.status == 0);
    if (loaded)
      peer.Send(Request(5));
    EXPECT_EQ(peer.Wait_Exit(), c.status);
    EXPECT_EQ(peer.Errors(), c.errors);
  }
}

// The debugger closes both its descriptors while the program runs, with the
// daemon's standard input at its end: the daemon stops and unloads the
// program once, detaches and ends, and waiting for the program has not kept a
// processor busy.
TEST(Lifetime, ADebuggerGoneWhileTheProgramRunsEndsTheSession) {
  client_test::Scoped_Work_Directory directory;
  Debugger_Peer peer(
      On_The_Simulated_Target(directory.path().string(), {"-p"}));
  peer.Receive_Greeting();
  ASSERT_TRUE(Load_And_Start(peer, Example("forever.zef")));
  peer.Send(Request(8));
  const auto running = std::chrono::steady_clock::now();
  const auto used_before = peer.Processor_Time();
  std::this_thread::sleep_for(1500ms);
  // Generous: a loop that polls without rest takes all of it.
  EXPECT_LT(peer.Processor_Time() - used_before,
            (std::chrono::steady_clock::now() - running) / 3);

  Expect_Gone_Debugger_Ends_Session(peer);
  Expect_Released_Once(directory.path().string() + "/from_tdm.dat");
}

// The debugger closes its end of the requests while forever stands at a
// breakpoint at main, after the stop was reported, or while it runs. At a
// stop the daemon ends and leaves the program as it stands: after the stop
// report nothing calls the run time's _a_stop or unloads the module. While
// it runs, the daemon stops the program and unloads it before it ends.
struct Departure_Moment {
  const char *name;
  bool at_a_stop;
};

void PrintTo(const Departure_Moment &moment, std::ostream *out) {
  *out << moment.name;
}

class Departure_At : public testing::TestWithParam<Departure_Moment> {};

TEST_P(Departure_At, OnlyARunningProgramIsStoppedAndUnloaded) {
  const bool at_a_stop = GetParam().at_a_stop;
  client_test::Scoped_Work_Directory directory;
  Launch launch = On_The_Simulated_Target(directory.path().string());
  const std::string calls = With_Call_Log(launch, directory.path().string());
  Debugger_Peer peer(launch);
  peer.Receive_Greeting();
  ASSERT_TRUE(Load_And_Start(peer, Example("forever.zef")));
  const auto address_of = [&](const std::string &name) {
    const Debug_Message found = peer.Ask(Request(45, 4, name), 46);
    EXPECT_EQ(found.Get(Byte_Field{8}), 0) << name;
    return static_cast<uint32_t>(found.Get(Word_Field{4}));
  };
  const std::string stop_call =
      "wtxDirectCall " + std::to_string(address_of("_a_stop")) + " ";
  if (at_a_stop) {
    Debug_Message set = Request(9);
    set.Set(Word_Field{4}, static_cast<int32_t>(address_of("main")));
    ASSERT_EQ(peer.Ask(set, 10).Get(Byte_Field{12}), 0);
  }
  const std::size_t before_go = Read_File(calls).size();
  peer.Send(Request(8));
  if (at_a_stop) {
    const auto stop = peer.Receive();
    ASSERT_TRUE(stop) << "no stop report";
    ASSERT_EQ(stop->Tag(), 4);
    ASSERT_EQ(stop->Get(Word_Field{12}), 2) << "a breakpoint stop";
  } else {
    ASSERT_TRUE(Log_Comes_To(calls, [before_go](const std::string &log) {
      return log.find("wtxContextCont", before_go) != std::string::npos;
    })) << "the program let run";
  }
  const std::size_t logged = Read_File(calls).size();

  peer.Close_Requests();
  EXPECT_EQ(peer.Wait_Exit(10s), 0);

  const std::string since = Read_File(calls).substr(logged);
  EXPECT_EQ(since.find(stop_call) != std::string::npos, !at_a_stop)
      << "the program stopped through _a_stop; calls since:\n"
      << since;
  EXPECT_EQ(since.find("wtxObjModuleUnload") != std::string::npos, !at_a_stop)
      << "its module unloaded; calls since:\n"
      << since;
}

INSTANTIATE_TEST_SUITE_P(
    Lifetime, Departure_At,
    testing::Values(Departure_Moment{"AtAStop", true},
                    Departure_Moment{"WhileItRuns", false}),
    [](const auto &moment) { return std::string(moment.param.name); });

} // namespace
