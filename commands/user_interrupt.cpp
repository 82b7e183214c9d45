// Ctrl-C at the host as an interrupt request for the running program.
//
// The SIGINT handler only writes one byte to a pipe; a thread of its own
// reads the pipe and makes the request. Any thread that has SIGINT unblocked
// may run the handler, and the reading thread keeps it unblocked, so the
// signal is served whatever mask the other threads set. One reading thread
// handles one interrupt at a time. While a thread waits for input through
// Wait_Readable, a Ctrl-C ends that wait instead.
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <mutex>
#include <thread>

#include "commands/target_cmds.h"
#include "commands/target_cmds_internal.h"
#include "common/owned_descriptor.h"

namespace User_Interrupt {

namespace {

constexpr char Interrupt_Byte = 'i';
constexpr char Stop_Byte = 's';

void write_byte(int fd, char byte) {
  while (::write(fd, &byte, 1) == -1 && errno == EINTR) {
  }
}

// The pipe from the handler to the reading thread. Made once and kept open
// for the life of the process, so that a handler still running on another
// thread never writes to a descriptor that was closed or reused.
struct Self_Pipe {
  int read_end = -1;
  int write_end = -1;
};

// What the handler writes to; set before the handler is first attached.
volatile sig_atomic_t handler_pipe = -1;

const Self_Pipe &self_pipe() {
  static const Self_Pipe pipe = [] {
    Self_Pipe made;
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) == 0) {
      made.read_end = ends[0];
      made.write_end = ends[1];
      ::fcntl(made.write_end, F_SETFL, O_NONBLOCK);
      handler_pipe = made.write_end;
    }
    return made;
  }();
  return pipe;
}

void on_sigint(int) {
  const int saved_errno = errno;
  if (handler_pipe != -1)
    write_byte(handler_pipe, Interrupt_Byte);
  errno = saved_errno;
}

// The write end of the wake-up pipe of the Wait_Readable in progress; -1
// when none is.
std::mutex waiter_guard;
int waiter_wake = -1;

// While it lives, a Ctrl-C wakes the waiter instead of becoming a request.
class Waiter_Registration {
public:
  explicit Waiter_Registration(int wake) {
    std::lock_guard<std::mutex> lock(waiter_guard);
    waiter_wake = wake;
  }
  ~Waiter_Registration() {
    std::lock_guard<std::mutex> lock(waiter_guard);
    waiter_wake = -1;
  }
  Waiter_Registration(const Waiter_Registration &) = delete;
  Waiter_Registration &operator=(const Waiter_Registration &) = delete;
};

// Hands the Ctrl-C to a waiter, if there is one.
bool wake_waiter() {
  std::lock_guard<std::mutex> lock(waiter_guard);
  if (waiter_wake == -1)
    return false;
  write_byte(waiter_wake, Interrupt_Byte);
  return true;
}

// Takes the bytes off the pipe and makes an interrupt request of each.
void serve(int read_end) {
  sigset_t sigint;
  sigemptyset(&sigint);
  sigaddset(&sigint, SIGINT);
  ::pthread_sigmask(SIG_UNBLOCK, &sigint, nullptr);
  for (;;) {
    char byte = 0;
    const ssize_t got = ::read(read_end, &byte, 1);
    if (got == -1 && errno == EINTR)
      continue;
    if (got != 1 || byte == Stop_Byte)
      return;
    if (wake_waiter())
      continue;
    // An interrupt before the command layer has started up is dropped.
    if (!Target_Cmds::Layer_Ready)
      continue;
    try {
      Target_Cmds::Interrupt_Target();
    } catch (...) {
      // Nobody on this thread can take it; the next interrupt is served.
    }
  }
}

// The handler attached to SIGINT with its reading thread, and the handling
// SIGINT had before. The handler is in place before the reading thread lets
// SIGINT in, and stays until that thread has ended: no SIGINT meets the
// previous handling while the attachment lives.
class Handler_Attachment {
public:
  Handler_Attachment() {
    const Self_Pipe &pipe = self_pipe();
    if (pipe.read_end == -1)
      return;
    struct sigaction action {};
    action.sa_handler = on_sigint;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    attached_ = ::sigaction(SIGINT, &action, &previous_) == 0;
    try {
      reader_ = std::thread(serve, pipe.read_end);
    } catch (...) {
      restore_previous();
      throw;
    }
  }

  ~Handler_Attachment() {
    if (reader_.joinable()) {
      write_byte(self_pipe().write_end, Stop_Byte);
      reader_.join();
    }
    restore_previous();
  }

  Handler_Attachment(const Handler_Attachment &) = delete;
  Handler_Attachment &operator=(const Handler_Attachment &) = delete;

private:
  void restore_previous() {
    if (attached_)
      ::sigaction(SIGINT, &previous_, nullptr);
    attached_ = false;
  }

  std::thread reader_;
  struct sigaction previous_ {};
  bool attached_ = false;
};

std::mutex attachment_guard;
std::unique_ptr<Handler_Attachment> attachment;

// Puts the previous handling back when the process ends.
struct Detach_At_Exit {
  ~Detach_At_Exit() { Finalize(); }
} detach_at_exit;

} // namespace

void Hold_Back() {
  sigset_t sigint;
  sigemptyset(&sigint);
  sigaddset(&sigint, SIGINT);
  ::pthread_sigmask(SIG_BLOCK, &sigint, nullptr);
}

void Initialize() {
  std::lock_guard<std::mutex> lock(attachment_guard);
  if (!attachment)
    attachment = std::make_unique<Handler_Attachment>();
}

void Finalize() {
  std::lock_guard<std::mutex> lock(attachment_guard);
  attachment.reset();
}

Wait_Outcome Wait_Readable(int descriptor) {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0)
    return Wait_Outcome::FAILED;
  const Owned_Descriptor wake_read(ends[0]);
  const Owned_Descriptor wake_write(ends[1]);
  const Waiter_Registration registration(wake_write.Get());
  for (;;) {
    pollfd waited[2] = {{descriptor, POLLIN, 0}, {wake_read.Get(), POLLIN, 0}};
    if (::poll(waited, 2, -1) < 0) {
      if (errno == EINTR)
        continue;
      return Wait_Outcome::FAILED;
    }
    if (waited[1].revents != 0)
      return Wait_Outcome::INTERRUPTED;
    // Text, the end (a hang-up), or an error for the read to report.
    if (waited[0].revents != 0)
      return Wait_Outcome::READY;
  }
}

} // namespace User_Interrupt
