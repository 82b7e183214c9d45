// The calling thread's signal mask around each blocking wait and read of the
// debugger channel.
#pragma once

#include <csignal>

namespace Signal_Mask {

// Every signal except SIGILL, SIGTRAP, SIGABRT, SIGBUS, SIGFPE, SIGKILL,
// SIGSEGV, SIGCONT, SIGSTOP, SIGTSTP, SIGPROF and SIGSYS.
const sigset_t &Io_Mask();

// The calling thread's mask := the I/O mask; the mask before is not kept.
void Set_Io_Mask();
// The calling thread's mask := the empty set.
void Restore();

} // namespace Signal_Mask
