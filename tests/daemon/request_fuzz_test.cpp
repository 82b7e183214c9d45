// A fixed-seed random run of the request decoder: blocks of any tag and
// field contents, valid or not, go through the serving loop on the
// simulated target. Nothing may crash, overrun or hang, and every reply is a
// block of a known kind.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <random>
#include <string>

#include "daemon/ack_rules.h"
#include "daemon/deb_comm.h"
#include "daemon/deb_xmsgs.h"
#include "daemon/debug_messages.h"
#include "descriptor_swap.h"
#include "target_client/vw_target.h"
#include "tests/commands/command_fixture.h"

namespace {

using namespace Debug_Messages;

// Each iteration writes three blocks and serves them once; the final check needs more than
// Iterations / 3 = 6666 replies over the whole run.
constexpr int Iterations = 20000;

// A zero timeout makes poll return at once, so the draining loops below stop as soon as nothing is
// waiting instead of blocking; a poll error also gives false.
bool Readable_Now(int descriptor) {
  pollfd entry{descriptor, POLLIN, 0};
  return poll(&entry, 1, 0) > 0;
}

class Request_Maker {
public:
  // Every byte is random first; the tag word at offset 0 then replaces bytes 0 to 3, each word at
  // 4, 8, 12 and 16 gets an edge value one time in two, and text, placed last, may overwrite those
  // words one time in three.
  Debug_Message Next() {
    Debug_Message block;
    for (std::size_t i = 0; i < Block_Bytes; ++i)
      block.Set(Byte_Field{i}, static_cast<uint8_t>(random_()));
    block.Set(Word_Field{0}, Tag());
    for (std::size_t offset : {4u, 8u, 12u, 16u})
      if (Chance(2))
        block.Set(Word_Field{offset}, Interesting());
    if (Chance(3))
      Place_Text(block);
    return block;
  }

private:
  // True about once in one_in draws: Chance(2) half the time, Chance(4) a quarter.
  bool Chance(int one_in) { return random_() % one_in == 0; }

  // Seven draws in ten give a request kind that has a reply kind, two give a value from -1 to 110,
  // and one gives any 32-bit value, negative ones included.
  int32_t Tag() {
    const uint32_t pick = random_() % 10;
    if (pick < 7) {
      // A request kind.
      for (;;) {
        // Draws repeat until a tag from 0 to 108 passes both checks; the loop ends only when such
        // a tag is found.
        const int32_t tag = static_cast<int32_t>(random_() % 109);
        if (Is_Kind(tag) && Reply_Of(tag))
          return tag;
      }
    }
    if (pick < 9)
      return static_cast<int32_t>(random_() % 112) - 1;
    return static_cast<int32_t>(random_());
  }

  // Whatever Ack_Kind_Of writes to standard output is captured and dropped, so the repeated search
  // for a tag prints nothing.
  static std::optional<Message_Kind> Reply_Of(int32_t tag) {
    testing::internal::CaptureStdout();
    auto reply = Ack_Rules::Ack_Kind_Of(tag);
    testing::internal::GetCapturedStdout();
    return reply;
  }

  // One time in four the value is fully random; otherwise it is one of the edge values: zero, ±1,
  // the int32 limits, the neighbours of 496 and of 16 MiB, and a few powers of two.
  int32_t Interesting() {
    static constexpr std::array<int32_t, 16> values{0,
                                                    1,
                                                    -1,
                                                    2,
                                                    10,
                                                    11,
                                                    495,
                                                    496,
                                                    497,
                                                    0x2000,
                                                    0x00100000,
                                                    0x7FFFFFFF,
                                                    INT32_MIN,
                                                    16 * 1024 * 1024,
                                                    16 * 1024 * 1024 + 1,
                                                    256};
    if (Chance(4))
      return static_cast<int32_t>(random_());
    return values[random_() % values.size()];
  }

  // The text starts at offset 4, 8 or 12 and is cut to the room left in the block: "main" at
  // offset 8 copies 5 bytes with its NUL, and the empty name copies the NUL alone.
  void Place_Text(Debug_Message &block) {
    static const std::array<std::string, 6> names{
        "errnoGet", "main", "__start", "write_xrcov", "", "nothing.zef"};
    const std::size_t offset =
        std::array<std::size_t, 3>{4, 8, 12}[random_() % 3];
    const std::size_t room = Block_Bytes - offset;
    std::string text = names[random_() % names.size()];
    if (Chance(4))
      text = std::string(room, 'x'); // no NUL within the field
    // For the text of room 'x' characters, length is min(room + 1, room) = room, so the NUL is
    // never copied and the field runs to the block's end.
    const std::size_t length = std::min(text.size() + 1, room);
    std::memcpy(block.Data() + offset, text.c_str(), length);
  }

  // A fixed seed gives the same block sequence on every run, so a failing iteration comes back
  // each time.
  std::mt19937 random_{20261214};
};

class Request_Fuzz : public command_test::Command_Test {};

TEST_F(Request_Fuzz, RandomRequestsAreServedOrRefusedWithoutHarm) {
  int requests[2];
  int replies[2];
  ASSERT_EQ(pipe2(requests, O_CLOEXEC), 0);
  ASSERT_EQ(pipe2(replies, O_CLOEXEC), 0);
  int bad_replies = 0;
  int reply_count = 0;
  {
    Descriptor_Swap eight(8, requests[0]);
    Descriptor_Swap nine(9, replies[1]);
    Deb_Xmsgs::Open_Channel();
    // Standard output goes to the null device while the loop serves 60000 blocks; console keeps
    // the original so it can be put back after.
    int quiet = open("/dev/null", O_WRONLY | O_CLOEXEC);
    const int console = dup(1);
    // Text still buffered is flushed to the console before descriptor 1 changes, so it is not lost
    // in the null device.
    std::fflush(stdout);
    dup2(quiet, 1);

    Request_Maker maker;
    Debug_Message ack;
    Init_Body(ack, DMSG_ASYNCH_ACK_FROM_DEB);
    Debug_Message stop;
    Init_Body(stop, DMSG_EXIT);
    for (int i = 0; i < Iterations; ++i) {
      // The request, then what ends the series whatever the request did: an
      // acknowledgement for a forwarded asynchronous message, and a kind
      // that is no request.
      for (const Debug_Message &block : {maker.Next(), ack, stop})
        ASSERT_EQ(write(requests[1], block.Data(), Block_Bytes),
                  static_cast<ssize_t>(Block_Bytes));
      // Serving reads from descriptor 8 and answers on 9; the test feeds requests[1] and reads
      // replies[0].
      Deb_Comm::Serve();
      Debug_Message left;
      // Blocks left unread, such as the ack or the stop when the request alone ended the serving,
      // are drained so the next iteration starts at its own request.
      while (Readable_Now(8))
        ASSERT_EQ(read(8, left.Data(), Block_Bytes),
                  static_cast<ssize_t>(Block_Bytes));
      while (Readable_Now(replies[0])) {
        Debug_Message reply;
        ASSERT_EQ(read(replies[0], reply.Data(), Block_Bytes),
                  static_cast<ssize_t>(Block_Bytes));
        ++reply_count;
        // A reply with a tag that is not a known kind counts as bad.
        if (!Is_Kind(reply.Tag()))
          ++bad_replies;
      }
      // A request may leave the target connection closed; initialising the target again lets later
      // requests reach an open one.
      if (!Vw_Target::connection_open) {
        Target_Configuration_Record config;
        Target_Cmds::Initialize(config);
      }
    }
    // Buffered output is flushed into the null device before descriptor 1 goes back to the
    // console.
    std::fflush(stdout);
    dup2(console, 1);
    close(console);
    close(quiet);
  }
  // All four pipe ends are closed here, after the block that used descriptors 8 and 9 has ended.
  for (int end : {requests[0], requests[1], replies[0], replies[1]})
    close(end);
  EXPECT_EQ(bad_replies, 0);
  EXPECT_GT(reply_count, Iterations / 3);
}

} // namespace
