// The channel over system calls that move only part of a block, or that a
// signal interrupts before they move anything. The linker hands every read
// and write of this program to the wrappers below, which cut the calls on
// descriptors 8 and 9 into pieces while a test asks them to.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstddef>

#include "daemon/deb_xmsgs.h"
#include "daemon/debug_messages.h"
#include "descriptor_swap.h"

extern "C" ssize_t __real_write(int descriptor, const void *bytes,
                                std::size_t count);
extern "C" ssize_t __real_read(int descriptor, void *bytes, std::size_t count);

namespace {

// Largest piece a call on the channel's descriptors moves; 0 for no limit.
std::atomic<std::size_t> piece{0};
// The next call on a channel descriptor fails with EINTR first.
std::atomic<bool> interrupt_next{false};
// Calls made on the channel's descriptors while the pieces were cut.
std::atomic<int> channel_calls{0};

// How much of a call on the descriptor goes through; -1 for an interruption.
ssize_t Cut(int descriptor, std::size_t count) {
  if (piece == 0 || (descriptor != 8 && descriptor != 9))
    return static_cast<ssize_t>(count);
  ++channel_calls;
  if (interrupt_next.exchange(false)) {
    errno = EINTR;
    return -1;
  }
  return static_cast<ssize_t>(std::min(count, piece.load()));
}

} // namespace

extern "C" ssize_t __wrap_write(int descriptor, const void *bytes,
                                std::size_t count) {
  const ssize_t allowed = Cut(descriptor, count);
  if (allowed < 0)
    return -1;
  return __real_write(descriptor, bytes, static_cast<std::size_t>(allowed));
}

extern "C" ssize_t __wrap_read(int descriptor, void *bytes, std::size_t count) {
  const ssize_t allowed = Cut(descriptor, count);
  if (allowed < 0)
    return -1;
  return __real_read(descriptor, bytes, static_cast<std::size_t>(allowed));
}

namespace {

using Block = Deb_Xmsgs::Block;

// The same file under a number above 9, clear of the channel's.
int Above_Nine(int descriptor) {
  const int moved = fcntl(descriptor, F_DUPFD_CLOEXEC, 10);
  close(descriptor);
  return moved;
}

class Pieces : public testing::Test {
protected:
  void SetUp() override {
    int requests[2];
    int replies[2];
    ASSERT_EQ(pipe2(requests, O_CLOEXEC), 0);
    ASSERT_EQ(pipe2(replies, O_CLOEXEC), 0);
    for (int &end : requests)
      end = Above_Nine(end);
    for (int &end : replies)
      end = Above_Nine(end);
    requests_in = requests[1];
    replies_out = replies[0];
    eight.Place(requests[0]);
    nine.Place(replies[1]);
    close(requests[0]);
    close(replies[1]);
    Deb_Xmsgs::Open_Channel();
    for (std::size_t i = 0; i < pattern.size(); ++i)
      pattern[i] = static_cast<uint8_t>(i * 7 + 1);
    piece = 100;
    interrupt_next = true;
    channel_calls = 0;
  }
  void TearDown() override {
    piece = 0;
    close(requests_in);
    close(replies_out);
  }

  Descriptor_Swap eight{8};
  Descriptor_Swap nine{9};
  int requests_in = -1;
  int replies_out = -1;
  Block pattern{};
};

TEST_F(Pieces, AReplyIsWrittenWholeThroughShortAndInterruptedWrites) {
  Deb_Xmsgs::send_to_deb(pattern);
  EXPECT_EQ(channel_calls, 7) << "one interrupted, then 5 x 100 and 12";
  piece = 0;
  Block received{};
  ASSERT_EQ(read(replies_out, received.data(), received.size()),
            static_cast<ssize_t>(received.size()));
  EXPECT_EQ(received, pattern);
}

TEST_F(Pieces, ARequestIsReadWholeThroughShortAndInterruptedReads) {
  ASSERT_EQ(write(requests_in, pattern.data(), pattern.size()),
            static_cast<ssize_t>(pattern.size()));
  Debug_Message message;
  EXPECT_EQ(Deb_Xmsgs::receive_from_deb(message), 512);
  EXPECT_EQ(channel_calls, 7);
  EXPECT_TRUE(std::equal(pattern.begin(), pattern.end(), message.Data()));
}

} // namespace
