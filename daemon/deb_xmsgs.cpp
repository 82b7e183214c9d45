#include "daemon/deb_xmsgs.h"

#include <algorithm>
#include <cerrno>
#include <poll.h>
#include <sys/select.h>
#include <unistd.h>

#include "common/write_all.h"
#include "daemon/ack_rules.h"
#include "daemon/asynch_poll.h"
#include "daemon/daemon_output.h"
#include "daemon/deb_channel.h"
#include "daemon/input_mux.h"
#include "daemon/signal_mask.h"

namespace Deb_Xmsgs {

int32_t To_Deb_Fd = -1;
int32_t From_Deb_Fd = -1;

namespace {

// The signal mask of the channel around one blocking call.
class Io_Mask_Scope {
public:
  Io_Mask_Scope() { Signal_Mask::Set_Io_Mask(); }
  ~Io_Mask_Scope() { Signal_Mask::Restore(); }
  Io_Mask_Scope(const Io_Mask_Scope &) = delete;
  Io_Mask_Scope &operator=(const Io_Mask_Scope &) = delete;
};

// Reads one whole block: 512, 0 at the end of input, -1 after a failure
// (reported with the text given). A read that would block (a descriptor the
// debugger handed over non-blocking) waits until the descriptor is readable,
// under the same mask, as a blocking read would.
int32_t Read_Block(uint8_t *buffer, const char *failure_text) {
  Io_Mask_Scope mask;
  std::size_t done = 0;
  while (done < Block_Bytes) {
    const ssize_t got = read(From_Deb_Fd, buffer + done, Block_Bytes - done);
    if (got > 0) {
      done += static_cast<std::size_t>(got);
      continue;
    }
    if (got == 0)
      return 0;
    int error = errno;
    if (Would_Block(error))
      error = Wait_Ready(From_Deb_Fd, POLLIN);
    if (error != 0 && error != EINTR) {
      errno = error;
      Daemon_Output::System_Error(failure_text);
      return -1;
    }
  }
  return static_cast<int32_t>(Block_Bytes);
}

} // namespace

void Open_Channel() {
  To_Deb_Fd = Deb_Channel::debug_output_fd();
  From_Deb_Fd = Deb_Channel::debug_input_fd();
  if (!Input_Mux::Register_Source(From_Deb_Fd,
                                  Input_Mux::Input_Source::FROM_DEB))
    throw CHANNEL_NOT_OPEN();
}

void Send_Msg(const Debug_Message &message) {
  Block block{};
  const std::size_t size = std::min<std::size_t>(
      static_cast<std::size_t>(Ack_Rules::Message_Size(message)), Block_Bytes);
  std::copy_n(message.Data(), size, block.begin());
  send_to_deb(block);
}

void send_to_deb(const Block &block) {
  if (const int error = Write_All(To_Deb_Fd, block.data(), block.size())) {
    errno = error;
    Daemon_Output::System_Error("deb_xmsgs.send_to_deb: unix.write");
  }
}

int32_t receive_from_deb(Debug_Message &buffer) {
  if (Asynch_Poll::Asynch_Mode)
    return asnych_read(buffer);
  return Read_Block(buffer.Data(), "deb_xmsgs.receive_from_deb: unix.read");
}

int32_t asnych_read(Debug_Message &buffer) {
  for (;;) {
    // A full second and a microsecond for every wait, so that polls come no
    // faster than one a second.
    if (Wait_Readable(From_Deb_Fd, timeval{1, 1}))
      return Read_Block(buffer.Data(), "read (in asnych_read)");
    const Asynch_Poll::Poll_Result poll = Asynch_Poll::Poll_Target(buffer);
    if (poll.Found)
      return poll.Count;
  }
}

bool Requests_Ended(std::chrono::milliseconds limit) {
  // A negative descriptor (no channel) is passed over by poll.
  pollfd requests{From_Deb_Fd, POLLRDHUP, 0};
  int result;
  {
    Io_Mask_Scope mask;
    result = poll(&requests, 1, static_cast<int>(limit.count()));
  }
  return result > 0 &&
         (requests.revents & (POLLHUP | POLLRDHUP | POLLERR | POLLNVAL)) != 0;
}

bool Wait_Readable(int32_t descriptor, timeval limit) {
  for (;;) {
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(descriptor, &readable);
    int result;
    {
      Io_Mask_Scope mask;
      result = select(32, &readable, nullptr, nullptr, &limit);
    }
    if (result >= 0)
      return result > 0;
    if (errno != EINTR) {
      Daemon_Output::System_Error("unix.select (receive_from_deb)");
      return false;
    }
  }
}

} // namespace Deb_Xmsgs
