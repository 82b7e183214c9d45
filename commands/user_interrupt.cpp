// Ctrl-C at the host as an interrupt request for the running program.
//
// The SIGINT handler only posts a semaphore; a thread of its own waits on it
// and makes the request. A semaphore takes no descriptor, so the handling is
// in place whatever the process was handed at start-up, a descriptor table
// that is full included. Any thread that has SIGINT unblocked may run the
// handler, and the waiting thread keeps it unblocked, so the signal is
// served whatever mask the other threads set. One waiting thread handles one
// interrupt at a time. While a thread waits for input through Wait_Readable,
// a Ctrl-C ends that wait instead.
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <semaphore.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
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

void write_byte(int fd, char byte) {
  while (::write(fd, &byte, 1) == -1 && errno == EINTR) {
  }
}

// One post for each Ctrl-C the handler took, and one to end the waiting
// thread. Made once and never destroyed, so that a handler still running on
// another thread never posts to a semaphore that is gone. sem_init of a
// semaphore private to the process cannot fail.
struct Interrupt_Posts {
  Interrupt_Posts() { ::sem_init(&semaphore, 0, 0); }
  sem_t semaphore;
};

sem_t &posted() {
  static Interrupt_Posts posts;
  return posts.semaphore;
}

void on_sigint(int) {
  const int saved_errno = errno;
  ::sem_post(&posted());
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

// Takes the posts off the semaphore and makes an interrupt request of each,
// until `ending` is set and posted.
void serve(const std::atomic<bool> &ending) {
  sigset_t sigint;
  sigemptyset(&sigint);
  sigaddset(&sigint, SIGINT);
  ::pthread_sigmask(SIG_UNBLOCK, &sigint, nullptr);
  for (;;) {
    // Ends early (EINTR) when the handler ran on this thread.
    if (::sem_wait(&posted()) != 0)
      continue;
    if (ending)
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

// Takes back every post left: those of an attachment that ended, so that a
// later one starts with none. A Ctrl-C held back meanwhile is still a
// pending signal, which the handler posts once it is let in.
void drop_posts() {
  while (::sem_trywait(&posted()) == 0) {
  }
}

// The handler attached to SIGINT with its waiting thread, and the handling
// SIGINT had before. The handler is in place before the waiting thread lets
// SIGINT in, and stays until that thread has ended: no SIGINT meets the
// previous handling while the attachment lives. When the thread cannot be
// made, the previous handling is put back and the failure goes on to the
// caller.
class Handler_Attachment {
public:
  Handler_Attachment() {
    drop_posts();
    struct sigaction action {};
    action.sa_handler = on_sigint;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    attached_ = ::sigaction(SIGINT, &action, &previous_) == 0;
    try {
      waiter_ = std::thread(serve, std::cref(ending_));
    } catch (...) {
      restore_previous();
      throw;
    }
  }

  ~Handler_Attachment() {
    ending_ = true;
    ::sem_post(&posted());
    waiter_.join();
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

  std::atomic<bool> ending_{false};
  std::thread waiter_;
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
