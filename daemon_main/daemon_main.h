// The main flow of zentha: the handshake, then serving the debugger while
// the target is stopped and relaying the program's console while it runs.
#pragma once

#include <cstdint>

#include "common/target_event.h"

namespace Daemon_Main {

// Returns when the exchange is over, when waiting for a target event fails,
// when the debugger closed its request channel while the program ran (the
// program then stopped, unloaded and the target detached, as on
// DMSG_KILL_PRCS), or after a module ended the work with
// D_ENV.EXIT_DAEMON_QUIETLY. Any other failure leaves it.
void Run(int argc, const char *const *argv);

// Whether a failed wait brought no event: the target server gave no answer
// (the client then says the program ended). A stop whose pc or instruction
// word could not be read any more (its task ended right after it) is still
// the program's stop: it is reported with what could be read, and the
// session goes on.
bool Wait_Brought_Nothing(const Target_Event &event, int32_t wait_status);

// An interrupt that the wait for a target event did not act on (it became
// pending after the wait had last looked, or the wait failed): stops the
// program now, as the wait would have, and keeps the event the wait brought
// (also a stop whose completion failed) for the next turn. Does nothing when
// the wait itself handled the interrupt.
void Take_Late_Interrupt(const Target_Event &event, int32_t wait_status);

} // namespace Daemon_Main
