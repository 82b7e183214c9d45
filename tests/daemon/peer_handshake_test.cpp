// The opening of the exchange, with and without a target.
#include <gtest/gtest.h>

#include "debugger_peer.h"

namespace {

using namespace peer_test;

// The ready greeting is checked field by field: nine words, seven bytes, then zero for every later
// byte of the block.
TEST(Handshake, AReachableTargetIsReportedReady) {
  Debugger_Peer peer({.Environment = {{"VXTARGET", "sim"}}});
  const Debug_Message greeting = peer.Receive_Greeting();
  // Word i is read at offset 4 + 4*i, so these nine cover bytes 4 to 39; for example, i = 3 reads
  // offset 16 and expects 64.
  const int32_t words[] = {8, 0, 0, 64, 1, 2, 0, 0, 0x7D821008};
  for (std::size_t i = 0; i < std::size(words); ++i)
    EXPECT_EQ(greeting.Get(Word_Field{4 + 4 * i}), words[i]) << "word " << i;
  // These bytes sit at offsets 40 to 46, which is why the all-zero check below starts at 47.
  const uint8_t bytes[] = {0, 1, 0, 0, 0, 0, 0};
  for (std::size_t i = 0; i < std::size(bytes); ++i)
    EXPECT_EQ(greeting.Get(Byte_Field{40 + i}), bytes[i]) << "byte " << 40 + i;
  for (std::size_t i = 47; i < Block_Bytes; ++i)
    ASSERT_EQ(greeting.Get(Byte_Field{i}), 0) << "byte " << i;
  // Only after its requests end does the daemon exit with 0 and close its replies.
  peer.Close_Requests();
  EXPECT_EQ(peer.Wait_Exit(), 0);
  EXPECT_TRUE(peer.Replies_End());
  // A position of 0 means the output opens with the banner.
  EXPECT_EQ(peer.Output().find("\nthis is brelix!\n\n"), 0u) << peer.Output();
  EXPECT_NE(peer.Output().find("initialized ok\n\n"), std::string::npos);
}

TEST(Handshake, WithoutATargetNameTheReplyCarriesStatusFourAndTheDaemonEnds) {
  Debugger_Peer peer({});
  const Debug_Message greeting = peer.Receive_Greeting();
  EXPECT_EQ(greeting.Get(Word_Field{4}), 8);
  // The ready case has 0 at this offset; 4 marks the missing target.
  EXPECT_EQ(greeting.Get(Word_Field{12}), 4);
  EXPECT_EQ(greeting.Get(Word_Field{24}), 1);
  for (std::size_t i = 28; i < Block_Bytes; ++i)
    ASSERT_EQ(greeting.Get(Byte_Field{i}), 0) << "byte " << i;
  // OR-ing the three words gives 0 only when each of them is 0.
  EXPECT_EQ(greeting.Get(Word_Field{8}) | greeting.Get(Word_Field{16}) |
                greeting.Get(Word_Field{20}),
            0);
  // The requests are never closed, yet the daemon exits.
  EXPECT_EQ(peer.Wait_Exit(), 0) << "no request is read";
  EXPECT_EQ(peer.Output(),
            "\nthis is brelix!\n\n"
            " Please specify target using the VXTARGET env variable \n"
            "brelix exiting\n\n");
}

TEST(Handshake, ATargetThatCannotBeReachedIsStatusFour) {
  Debugger_Peer peer({.Environment = {{"VXTARGET", "nowhere"}}});
  EXPECT_EQ(peer.Receive_Greeting().Get(Word_Field{12}), 4);
  EXPECT_EQ(peer.Wait_Exit(), 0);
  EXPECT_NE(peer.Output().find("brelix exiting\n"), std::string::npos);
}

TEST(Handshake, WithoutItsDescriptorsTheDaemonFailsAtStartUp) {
  Debugger_Peer peer({.Environment = {{"VXTARGET", "sim"}},
                      .Open_Requests = false,
                      .Open_Replies = false});
  // Status 1, with both descriptors announced before the failure.
  EXPECT_EQ(peer.Wait_Exit(), 1);
  EXPECT_EQ(peer.Output(), "\nthis is brelix!\n\n"
                           "open_deb_socket called\nopen_deb_socket called\n");
  EXPECT_EQ(peer.Errors(), "zentha: ended by DEB_XMSGS.CHANNEL_NOT_OPEN\n");
}

TEST(Handshake, WithoutDescriptorNineEveryReplyIsReportedAndServingGoesOn) {
  Debugger_Peer peer(
      {.Environment = {{"VXTARGET", "sim"}}, .Open_Replies = false});
  EXPECT_TRUE(peer.Wait_For_Output(
      "deb_xmsgs.send_to_deb: unix.write: Bad file descriptor\n"));
  peer.Send(Request(17));
  peer.Close_Requests();
  EXPECT_EQ(peer.Wait_Exit(), 0);
  const std::string output = peer.Output();
  // Equal first and last positions mean the line appears exactly once.
  EXPECT_EQ(output.find("open_deb_socket called\n"),
            output.rfind("open_deb_socket called\n"));
  // Different positions mean at least two write failures: one for the greeting and one for the
  // reply to request 17.
  EXPECT_NE(output.find("unix.write: Bad file descriptor\n"),
            output.rfind("unix.write: Bad file descriptor\n"))
      << "the reply to the request is reported too";
}

TEST(Handshake, ADebuggerThatWentAwayGivesTheWriteErrorLine) {
  Debugger_Peer peer({.Environment = {{"VXTARGET", "sim"}}});
  peer.Receive_Greeting();
  // The replies close before the request, so the daemon's reply meets a closed pipe.
  peer.Close_Replies();
  peer.Send(Request(17));
  EXPECT_TRUE(
      peer.Wait_For_Output("deb_xmsgs.send_to_deb: unix.write: Broken pipe\n"));
  peer.Close_Requests();
  // Status 0 shows the write failure was reported rather than fatal.
  EXPECT_EQ(peer.Wait_Exit(), 0) << "not ended by SIGPIPE";
}

} // namespace

namespace {

using namespace peer_test;

TEST(CommandLine, AReportedFailureEndsTheDaemonQuietlyBeforeTheHandshake) {
  Debugger_Peer peer(
      {.Arguments = {"-N"}, .Environment = {{"VXTARGET", "sim"}}});
  EXPECT_EQ(peer.Wait_Exit(), 0);
  EXPECT_TRUE(peer.Replies_End());
  // A position of 0 means the failure line comes first, before any greeting.
  EXPECT_EQ(peer.Output().find("-N requires option\n"), 0u) << peer.Output();
  EXPECT_EQ(peer.Errors(), "");
}

TEST(CommandLine, WithXsTheDaemonHoldsBeforeItsWork) {
  Debugger_Peer peer(
      {.Arguments = {"-Xs"}, .Environment = {{"VXTARGET", "sim"}}});
  EXPECT_FALSE(peer.Receive(300ms)) << "no handshake while it holds";
  // With a 0 ms wait returning false, the daemon is shown to be still running while it holds.
  EXPECT_FALSE(peer.Wait_Exit(0ms));
  EXPECT_EQ(peer.Output(), "");
}

} // namespace
