// The debugger channel on descriptors 8 and 9: whole blocks in and out, its
// error lines, the signal masks and the asynchronous mode's waits.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <pthread.h>
#include <string>
#include <thread>
#include <unistd.h>

#include "daemon/asynch_poll.h"
#include "daemon/deb_comm.h"
#include "daemon/deb_xmsgs.h"
#include "daemon/debug_messages.h"
#include "daemon/input_mux.h"
#include "daemon/message_layouts.h"
#include "daemon/signal_mask.h"
#include "descriptor_swap.h"

namespace {

using namespace Debug_Messages;
using Block = Deb_Xmsgs::Block;

// Owns both ends of one pipe. Each closer sets its end to -1, so a test may close one end early
// and the destructor skips it instead of closing that number a second time.
struct Pipe {
  Pipe() {
    int ends[2];
    EXPECT_EQ(pipe2(ends, O_CLOEXEC), 0);
    read_end = ends[0];
    write_end = ends[1];
  }
  ~Pipe() {
    Close_Read();
    Close_Write();
  }
  void Close_Read() {
    if (read_end >= 0)
      close(read_end);
    read_end = -1;
  }
  void Close_Write() {
    if (write_end >= 0)
      close(write_end);
    write_end = -1;
  }
  int read_end;
  int write_end;
};

// Member order matters: the two Descriptor_Swap members are built before the pipes and torn down
// after them.
class Channel : public testing::Test {
protected:
  // Requests flow from the test into descriptor 8, replies from 9 back.
  void SetUp() override {
    eight.Place(requests.read_end);
    nine.Place(replies.write_end);
    // Capturing around Open_Channel makes every test require a silent open while both descriptors
    // are present; the tests that close one find "open_deb_socket called" lines instead.
    testing::internal::CaptureStdout();
    Deb_Xmsgs::Open_Channel();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  }

  // A pipe read may return fewer bytes than asked, so this loops until all 512 bytes have come. It
  // stops early on end of input or a failed read, and the check below then reports the shortfall.
  Block Reply() {
    Block block{};
    std::size_t done = 0;
    while (done < block.size()) {
      const ssize_t got =
          read(replies.read_end, block.data() + done, block.size() - done);
      if (got <= 0)
        break;
      done += static_cast<std::size_t>(got);
    }
    EXPECT_EQ(done, block.size());
    return block;
  }

  // The whole count must go in with one write; a short write would leave the reader waiting for
  // bytes that never come.
  void Send(const void *bytes, std::size_t count) {
    ASSERT_EQ(write(requests.write_end, bytes, count),
              static_cast<ssize_t>(count));
  }

  Descriptor_Swap eight{8};
  Descriptor_Swap nine{9};
  Pipe requests;
  Pipe replies;
};

// The block reaches the channel as 100 bytes, then the other 412 after a 20 ms pause.
// receive_from_deb must therefore keep reading past the first short read until 100 + 412 = 512
// bytes are in. The last byte proves the second piece landed in place.
TEST_F(Channel, ABlockIsGatheredFromShortReads) {
  Block block{};
  block[0] = DMSG_READ_MEM;
  block[511] = 0x5A;
  std::thread writer([&] {
    Send(block.data(), 100);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    Send(block.data() + 100, 412);
  });
  Debug_Message message;
  EXPECT_EQ(Deb_Xmsgs::receive_from_deb(message), 512);
  writer.join();
  EXPECT_EQ(message.Tag(), DMSG_READ_MEM);
  EXPECT_EQ(message.Get(Byte_Field{511}), 0x5A);
}

// Only 4 of the 512 bytes arrive before the writer closes. The partial block is dropped with a 0
// result and no output. The second call shows end of input keeps giving 0.
TEST_F(Channel, TheEndOfInputGivesZeroWithoutALineEvenInsideABlock) {
  Send("\x11\0\0\0", 4);
  requests.Close_Write();
  Debug_Message message;
  testing::internal::CaptureStdout();
  EXPECT_EQ(Deb_Xmsgs::receive_from_deb(message), 0);
  EXPECT_EQ(Deb_Xmsgs::receive_from_deb(message), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

// Placing a pipe's write end at descriptor 8 makes the read fail with EBADF. That gives -1 and one
// line naming the function, the failed call and the system's error text.
TEST_F(Channel, AFailedReadGivesMinusOneAndItsLine) {
  eight.Place(replies.write_end);
  Debug_Message message;
  testing::internal::CaptureStdout();
  EXPECT_EQ(Deb_Xmsgs::receive_from_deb(message), -1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "deb_xmsgs.receive_from_deb: unix.read: Bad file descriptor\n");
}

// Byte 5 is set past what the ack kind carries, yet the block shows zeros from offset 5 on. So
// only the kind's own bytes are copied, and the rest of the block is zero. In the second message
// byte 511 arrives but byte 512 cannot, because a block holds exactly 512 bytes.
TEST_F(Channel, EveryMessageTravelsAsOneBlockOfZerosAfterIt) {
  Debug_Message ack;
  Init_Body(ack, DMSG_XIO_ACK);
  ack.Set(Byte_Field{5}, 0x77);
  Deb_Xmsgs::Send_Msg(ack);
  const Block small = Reply();
  EXPECT_EQ(small[0], DMSG_XIO_ACK);
  EXPECT_TRUE(std::all_of(small.begin() + 5, small.end(), [](uint8_t b) {
    return b == 0;
  })) << "bytes past the kind's size go out as 0";

  Debug_Message regs;
  Init_Body(regs, DMSG_WRITE_REGS);
  regs.Set(Byte_Field{511}, 0x42);
  regs.Set(Byte_Field{512}, 0x43);
  Deb_Xmsgs::Send_Msg(regs);
  const Block cut = Reply();
  EXPECT_EQ(cut[511], 0x42);
}

// With SIGPIPE ignored, writing to a pipe that has no reader fails with EPIPE instead of ending
// the process. The failure is printed and Send_Msg returns; the default action is put back
// afterwards.
TEST_F(Channel, AWriteToAVanishedDebuggerIsReportedNotFatal) {
  std::signal(SIGPIPE, SIG_IGN);
  replies.Close_Read();
  Debug_Message ack;
  Init_Body(ack, DMSG_XIO_ACK);
  testing::internal::CaptureStdout();
  Deb_Xmsgs::Send_Msg(ack);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "deb_xmsgs.send_to_deb: unix.write: Broken pipe\n");
  std::signal(SIGPIPE, SIG_DFL);
}

TEST_F(Channel, DescriptorNineClosedStillOpensAndEveryWriteReports) {
  // Captured first, so that the capture's file does not take number 9.
  testing::internal::CaptureStdout();
  // With 9 closed, Open_Channel prints one line and still returns. Each later write then fails on
  // the missing descriptor and prints its own line.
  nine.Close();
  Deb_Xmsgs::Open_Channel();
  Debug_Message ack;
  Init_Body(ack, DMSG_XIO_ACK);
  Deb_Xmsgs::Send_Msg(ack);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "open_deb_socket called\n"
            "deb_xmsgs.send_to_deb: unix.write: Bad file descriptor\n");
}

// With both closed the open line appears twice, once per attempt, and then CHANNEL_NOT_OPEN is
// thrown.
TEST_F(Channel, NeitherDescriptorOpenFailsToOpen) {
  testing::internal::CaptureStdout();
  nine.Close();
  eight.Close();
  EXPECT_THROW(Deb_Xmsgs::Open_Channel(), Deb_Xmsgs::CHANNEL_NOT_OPEN);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "open_deb_socket called\nopen_deb_socket called\n");
}

// Descriptors from 0 to 30 are accepted, so each fits one bit of a 32-bit read mask. Bit 30 is set
// for descriptor 30, and bit 31 is never set because 31 is refused. The ERROR source is refused
// even for a valid descriptor.
TEST(InputMux, RefusesTheErrorSourceAndDescriptorsPastThirty) {
  using Input_Mux::Input_Source;
  EXPECT_FALSE(Input_Mux::Register_Source(3, Input_Source::ERROR));
  EXPECT_FALSE(Input_Mux::Register_Source(31, Input_Source::FROM_TDM));
  EXPECT_FALSE(Input_Mux::Register_Source(-1, Input_Source::FROM_RDT));
  EXPECT_TRUE(Input_Mux::Register_Source(30, Input_Source::FROM_RDT));
  EXPECT_NE(Input_Mux::Read_Mask() & (1u << 30), 0u);
  EXPECT_EQ(Input_Mux::Read_Mask() & (1u << 31), 0u);
}

// Passing null as the new set only reads the calling thread's current mask and changes nothing.
bool Blocked(int signal_number) {
  sigset_t current;
  pthread_sigmask(SIG_SETMASK, nullptr, &current);
  return sigismember(&current, signal_number) == 1;
}

// The listed asynchronous signals, including a real-time one, are held back. The fault signals
// stay deliverable, and so do SIGCONT, SIGTSTP, SIGPROF and SIGSYS.
TEST(SignalMask, TheIoMaskHoldsBackAllButTheSynchronousAndStopSignals) {
  Signal_Mask::Set_Io_Mask();
  for (int held : {SIGHUP, SIGINT, SIGQUIT, SIGUSR1, SIGPIPE, SIGALRM, SIGTERM,
                   SIGCHLD, SIGWINCH, SIGRTMIN + 1})
    EXPECT_TRUE(Blocked(held)) << held;
  for (int passed : {SIGILL, SIGTRAP, SIGABRT, SIGBUS, SIGFPE, SIGSEGV, SIGCONT,
                     SIGTSTP, SIGPROF, SIGSYS})
    EXPECT_FALSE(Blocked(passed)) << passed;
  Signal_Mask::Restore();
}

// SIGUSR2 was blocked before Set_Io_Mask, yet it is clear after Restore. Restore therefore empties
// the mask rather than returning to the mask that was in place before.
TEST(SignalMask, RestoreLeavesNothingBlocked) {
  sigset_t some;
  sigemptyset(&some);
  sigaddset(&some, SIGUSR2);
  pthread_sigmask(SIG_BLOCK, &some, nullptr);
  Signal_Mask::Set_Io_Mask();
  Signal_Mask::Restore();
  EXPECT_FALSE(Blocked(SIGUSR2));
  EXPECT_FALSE(Blocked(SIGINT));
}

// ---------------------------------------------------- asynchronous mode --

TEST(AsynchPoll, TheSixthPollAndEveryFifthAfterItCarryMinusOne) {
  // The count is reset so the pattern starts fresh. Counting calls from 1, calls 6, 11 and 16 give
  // -1, and every other call gives another value.
  Asynch_Poll::Poll_Count = 0;
  std::string reasons;
  for (int i = 0; i < 16; ++i)
    reasons += Asynch_Poll::Next_Reason() == -1 ? 'x' : '.';
  EXPECT_EQ(reasons, ".....x....x....x");
}

// The handler only counts deliveries. A volatile sig_atomic_t is the type a handler may write.
volatile sig_atomic_t continue_signals = 0;
void On_Continue(int) { continue_signals = continue_signals + 1; }

// Descriptor 8 is the empty request pipe, so nothing becomes readable. SIGCONT interrupts the wait
// after about 50 ms. Wait_Readable must resume for the time left, not the full 300 ms again. It
// returns false silently, at least 250 ms after the start.
TEST_F(Channel, AnInterruptedWaitGoesOnForTheTimeLeft) {
  struct sigaction action {};
  action.sa_handler = On_Continue;
  struct sigaction previous {};
  sigaction(SIGCONT, &action, &previous);
  const pthread_t waiter = pthread_self();
  std::thread interrupter([waiter] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    pthread_kill(waiter, SIGCONT);
  });
  const auto start = std::chrono::steady_clock::now();
  testing::internal::CaptureStdout();
  EXPECT_FALSE(Deb_Xmsgs::Wait_Readable(8, timeval{0, 300000}));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  interrupter.join();
  sigaction(SIGCONT, &previous, nullptr);
  EXPECT_EQ(continue_signals, 1);
  EXPECT_GE(std::chrono::steady_clock::now() - start,
            std::chrono::milliseconds(250));
}

// The block arrives only after 2.5 s. The asynchronous read prints one "illegal call" line per
// poll, and two lines show it polled about once a second before the data came. Asynch_Mode is
// cleared directly afterwards so later tests read synchronously.
TEST_F(Channel, TheAsynchronousReadPollsOnceASecond) {
  Asynch_Poll::Enable_Asynch_Mode();
  Block block{};
  block[0] = DMSG_DO_GO;
  std::thread writer([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    Send(block.data(), block.size());
  });
  Debug_Message message;
  testing::internal::CaptureStdout();
  const int32_t count = Deb_Xmsgs::receive_from_deb(message);
  const std::string output = testing::internal::GetCapturedStdout();
  writer.join();
  Asynch_Poll::Asynch_Mode = false;
  EXPECT_EQ(count, 512);
  EXPECT_EQ(message.Tag(), DMSG_DO_GO);
  EXPECT_EQ(output, "daemon: illegal call to msg_from_target \n"
                    "daemon: illegal call to msg_from_target \n");
}

// --------------------------------------------- asynchronous target messages --

Debug_Message Motion(int32_t why) {
  // Builds a target-motion message whose only set field besides the defaults is the reason code.
  Debug_Message message;
  Init_Body(message, DMSG_ASYNCH_TARGET_MOTION);
  message.Set(Layout::datm_why, why);
  return message;
}

// Reason codes up to 999 end serving, including -1. Codes from 1000 to 1999 keep it going.
TEST(AsynchActivity, TheReasonCodeDecidesWhetherServingGoesOn) {
  EXPECT_FALSE(Deb_Comm::Asynch_Goes_On(Motion(-1)));
  EXPECT_FALSE(Deb_Comm::Asynch_Goes_On(Motion(999)));
  EXPECT_TRUE(Deb_Comm::Asynch_Goes_On(Motion(1000)));
  EXPECT_TRUE(Deb_Comm::Asynch_Goes_On(Motion(1999)));
}

// Code 2000 falls outside 0..1999 and is printed without a final newline before INTERNAL_ERROR.
// Any other tag is reported by its image. When nothing can be fetched, HANDLE_ASYNCH throws
// without writing into the caller's buffer.
TEST(AsynchActivity, BadMessagesAreInternalErrors) {
  testing::internal::CaptureStdout();
  EXPECT_THROW(Deb_Comm::Asynch_Goes_On(Motion(2000)),
               Deb_Comm::Asynch::INTERNAL_ERROR);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "[brelix internal] handling asynch_activity.\n"
            "msg.datm_why ( 2000) has a bad value, not in 0..1999");

  Debug_Message other;
  Init_Body(other, DMSG_MESSAGE);
  testing::internal::CaptureStdout();
  EXPECT_THROW(Deb_Comm::Asynch_Goes_On(other),
               Deb_Comm::Asynch::INTERNAL_ERROR);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "[brelix internal] handling asynch_activity.\n"
            "asynch msg returned by msg_from_target has a bad tag.\n"
            "tag value is: DMSG_MESSAGE\n");

  Debug_Message buffer;
  testing::internal::CaptureStdout();
  EXPECT_THROW(Deb_Comm::HANDLE_ASYNCH(buffer),
               Deb_Comm::Asynch::INTERNAL_ERROR);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "daemon: illegal call to msg_from_target \n"
            "[brelix internal] asynch_activity raised, \n"
            "but msg_from_target doesn't return a msg\n");
  EXPECT_EQ(buffer.Tag(), 0) << "the buffer is untouched";
}

} // namespace
