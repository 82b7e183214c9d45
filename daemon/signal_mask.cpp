/*
 * Builds the I/O signal mask once and installs it on, or clears it from, the calling thread with
 * pthread_sigmask.
 */
#include "daemon/signal_mask.h"

#include <initializer_list>
#include <pthread.h>

namespace Signal_Mask {

namespace {

sigset_t Make_Io_Mask() {
  sigset_t mask;
  sigfillset(&mask);
  for (int kept : {SIGILL, SIGTRAP, SIGABRT, SIGBUS, SIGFPE, SIGKILL, SIGSEGV,
                   SIGCONT, SIGSTOP, SIGTSTP, SIGPROF, SIGSYS})
    sigdelset(&mask, kept);
  return mask;
}

} // namespace

const sigset_t &Io_Mask() {
  // A function-local static is built on the first call only, and C++ makes that initialization
  // thread-safe.
  static const sigset_t mask = Make_Io_Mask();
  return mask;
}

void Set_Io_Mask() { pthread_sigmask(SIG_SETMASK, &Io_Mask(), nullptr); }

void Restore() {
  sigset_t empty;
  sigemptyset(&empty);
  pthread_sigmask(SIG_SETMASK, &empty, nullptr);
}

} // namespace Signal_Mask
