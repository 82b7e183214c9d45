// The daemon when what it makes at start-up cannot be made: a pipe (the
// descriptors used up) or a thread (a limit on threads or tasks reached).
// The tests' build of the daemon fails the pipe2 calls that
// ORVO_TEST_FAIL_PIPE2_CALLS names and the thread creations that
// ORVO_TEST_FAIL_THREAD_CALLS names.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "debugger_peer.h"
#include "tests/support/scoped_work_directory.h"

namespace {

using namespace peer_test;

constexpr const char *Failing_Pipes = "ORVO_TEST_FAIL_PIPE2_CALLS";
constexpr const char *Failing_Threads = "ORVO_TEST_FAIL_THREAD_CALLS";

Launch On_The_Simulated_Target(const std::string &directory) {
  return Launch{.Environment = {{"VXTARGET", "sim"}},
                .Directory = directory,
                .Program = ZENTHA_FOR_TESTS_PATH};
}

// What is typed reaches the program's console whole, and the daemon ends
// with its requests, while its standard input is still open: nothing else
// reads standard input, also when the first pipe the daemon makes fails. The
// input is typed before the daemon starts, or once the program runs, when
// anything that read it out of turn would already wait in its read.
TEST(StartUpFailures, TypedInputIsTheProgramsAndTheSessionEndsWithItsRequests) {
  const std::string typed = "abc\ndef\nquit\nnot echoed\n";
  struct Row {
    // The daemon's pipe2 calls that fail; none when null.
    const char *failing_pipes;
    bool typed_before_the_start;
  };
  for (const Row row : {Row{nullptr, false}, Row{"1", false}, Row{"1", true}}) {
    SCOPED_TRACE(std::string(row.failing_pipes ? row.failing_pipes
                                               : "no pipe2 call failed") +
                 (row.typed_before_the_start ? ", typed before the start"
                                             : ", typed late"));
    test_support::Scoped_Work_Directory directory;
    Launch launch = On_The_Simulated_Target(directory.path().string());
    if (row.failing_pipes)
      launch.Environment[Failing_Pipes] = row.failing_pipes;
    Debugger_Peer peer(launch);
    if (row.typed_before_the_start)
      peer.Type(typed);
    peer.Receive_Greeting();
    const Debug_Message loaded =
        peer.Ask(Request(25, 4, Example("console_echo.zef")), 26);
    ASSERT_EQ(loaded.Get(Byte_Field{20}), 0);
    peer.Ask(Request(76, 4, "__start"), 77);
    peer.Send(Request(8));
    if (!row.typed_before_the_start) {
      std::this_thread::sleep_for(500ms);
      peer.Type(typed);
    }
    const auto exited = peer.Receive();
    ASSERT_TRUE(exited) << peer.Output();
    EXPECT_EQ(exited->Tag(), 4);
    EXPECT_EQ(exited->Get(Word_Field{12}), 4) << "the program's exit";
    peer.Close_Requests();
    EXPECT_EQ(peer.Wait_Exit(10s), 0);
    EXPECT_EQ(peer.Output(),
              "\nthis is brelix!\n\ninitialized ok\n\n\nabc\ndef\n");
    EXPECT_EQ(peer.Errors(), "");
  }
}

// One session with a Ctrl-C, while the program runs or while the daemon
// waits for a request, then its end.
void Session_With_A_Ctrl_C(const char *failing_pipes, bool program_running) {
  test_support::Scoped_Work_Directory directory;
  Launch launch = On_The_Simulated_Target(directory.path().string());
  if (failing_pipes)
    launch.Environment[Failing_Pipes] = failing_pipes;
  Debugger_Peer peer(launch);
  peer.Receive_Greeting();
  if (program_running) {
    ASSERT_TRUE(Load_And_Start(peer, Example("forever.zef")));
    peer.Send(Request(8));
    std::this_thread::sleep_for(300ms);
  }
  peer.Interrupt();
  if (program_running) {
    const auto stop = peer.Receive();
    ASSERT_TRUE(stop) << "no stop report";
    EXPECT_EQ(stop->Tag(), 4);
    EXPECT_EQ(stop->Get(Word_Field{12}), 3) << "a user-interrupt stop";
  } else {
    std::this_thread::sleep_for(300ms);
    peer.Send(Request(25, 4, Example("hello.zef")));
    const auto loaded = peer.Receive();
    ASSERT_TRUE(loaded) << "no reply";
    EXPECT_EQ(loaded->Tag(), 26);
    EXPECT_EQ(loaded->Get(Byte_Field{20}), 0);
  }
  peer.Send(Request(5));
  EXPECT_EQ(peer.Wait_Exit(), 0);
  EXPECT_EQ(peer.Errors(), "");
}

// A Ctrl-C needs no descriptor of the daemon's: with the first pipe the
// daemon makes failing, as with every pipe made, a Ctrl-C while the program
// runs stops it and the go is answered with the stop report; one while the
// daemon waits for a request changes nothing, and the next request is
// answered. It never ends the daemon.
TEST(StartUpFailures, ACtrlCActsWhetherOrNotAPipeCanBeMade) {
  for (const char *failing_pipes : {static_cast<const char *>(nullptr), "1"})
    for (const bool program_running : {false, true}) {
      SCOPED_TRACE(std::string(failing_pipes ? "the first pipe fails"
                                             : "every pipe is made") +
                   (program_running ? ", Ctrl-C while the program runs"
                                    : ", Ctrl-C while idle"));
      Session_With_A_Ctrl_C(failing_pipes, program_running);
    }
}

// A thread that cannot be made at start-up (the interrupt monitor, the run
// timer, the Ctrl-C handler's, in that order) ends the daemon with its line
// and status 1 before it greets the debugger; with every thread made, it
// greets.
TEST(StartUpFailures, AThreadThatCannotBeMadeEndsTheDaemonBeforeItsGreeting) {
  for (const char *failing :
       {"1", "2", "3", static_cast<const char *>(nullptr)}) {
    SCOPED_TRACE(failing ? failing : "none fails");
    test_support::Scoped_Work_Directory directory;
    Launch launch = On_The_Simulated_Target(directory.path().string());
    if (failing)
      launch.Environment[Failing_Threads] = failing;
    Debugger_Peer peer(launch);
    if (failing) {
      EXPECT_TRUE(peer.Replies_End());
      EXPECT_EQ(peer.Wait_Exit(), 1);
      EXPECT_EQ(peer.Errors(),
                "zentha: ended by Resource temporarily unavailable\n");
    } else {
      peer.Receive_Greeting();
      peer.Send(Request(5));
      EXPECT_EQ(peer.Wait_Exit(), 0);
      EXPECT_EQ(peer.Errors(), "");
    }
  }
}

} // namespace
