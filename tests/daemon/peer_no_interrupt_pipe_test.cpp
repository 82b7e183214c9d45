// The daemon without the Ctrl-C handler's self pipe (its first pipe2 fails
// in the tests' build, as when the descriptors are used up): no handler is
// attached, and the session is served as with one.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "debugger_peer.h"
#include "tests/support/scoped_work_directory.h"

namespace {

using namespace peer_test;

// What is typed reaches the program's console whole, and the daemon ends
// with its requests, while its standard input is still open: nothing else
// reads standard input. The input is typed before the daemon starts, or
// once the program runs, when anything that read it out of turn would
// already wait in its read.
TEST(WithoutTheSelfPipe,
     TypedInputIsTheProgramsAndTheSessionEndsWithItsRequests) {
  const std::string typed = "abc\ndef\nquit\nnot echoed\n";
  struct Row {
    // The daemon's pipe2 calls that fail; none when null.
    const char *failing_calls;
    bool typed_before_the_start;
  };
  for (const Row row : {Row{nullptr, false}, Row{"1", false}, Row{"1", true}}) {
    SCOPED_TRACE(std::string(row.failing_calls ? row.failing_calls
                                               : "no pipe2 call failed") +
                 (row.typed_before_the_start ? ", typed before the start"
                                             : ", typed late"));
    test_support::Scoped_Work_Directory directory;
    Launch launch{.Environment = {{"VXTARGET", "sim"}},
                  .Directory = directory.path().string(),
                  .Program = ZENTHA_FOR_TESTS_PATH};
    if (row.failing_calls)
      launch.Environment["ORVO_TEST_FAIL_PIPE2_CALLS"] = row.failing_calls;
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

} // namespace
