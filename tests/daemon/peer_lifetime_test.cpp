// The daemon's life at its edges, through its tests' build: Ctrl-C in its
// first moments and on its way out, and a debugger that goes away while the
// program runs.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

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

// The debugger closes both its descriptors while the program runs, with the
// daemon's standard input at its end: the daemon stops and unloads the
// program, detaches and ends, and waiting for the program has not kept a
// processor busy.
TEST(Lifetime, ADebuggerGoneWhileTheProgramRunsEndsTheSession) {
  client_test::Scoped_Work_Directory directory;
  Debugger_Peer peer(
      On_The_Simulated_Target(directory.path().string(), {"-p"}));
  peer.Receive_Greeting();
  peer.Send(Request(25, 4, Example("forever.zef")));
  const auto loaded = peer.Receive();
  ASSERT_TRUE(loaded);
  ASSERT_EQ(loaded->Get(Byte_Field{20}), 0);
  peer.Send(Request(76, 4, "__start"));
  ASSERT_TRUE(peer.Receive());
  peer.Close_Input();
  peer.Send(Request(8));
  const auto running = std::chrono::steady_clock::now();
  const auto used_before = peer.Processor_Time();
  std::this_thread::sleep_for(1500ms);
  // Generous: a loop that polls without rest takes all of it.
  EXPECT_LT(peer.Processor_Time() - used_before,
            (std::chrono::steady_clock::now() - running) / 3);

  peer.Close_Requests();
  peer.Close_Replies();
  const auto closed = std::chrono::steady_clock::now();
  EXPECT_EQ(peer.Wait_Exit(10s), 0);
  const auto ended = std::chrono::steady_clock::now();
  EXPECT_LT(ended - closed, 2s) << "the end of the requests noticed in time";
  const std::string log = Read_File("from_tdm.dat");
  EXPECT_EQ(log.substr(log.rfind("vw_connect_to_socket()\n")),
            "vw_connect_to_socket()\nvw_unload()\nvw_quit()\n");
}

} // namespace
