// The main flow of zentha: the handshake, then serving the debugger while
// the target is stopped and relaying the program's console while it runs.
#pragma once

#include <cstdint>

#include "common/target_event.h"

namespace Daemon_Main {

// Returns when the exchange is over, when waiting for a target event fails,
// or after a module ended the work with D_ENV.EXIT_DAEMON_QUIETLY. Any other
// failure leaves it.
void Run(int argc, const char *const *argv);

// An interrupt that became pending after the wait for a target event had
// looked for one (so the wait returned the event without stopping the
// program): stops the program now, as the wait would have, and keeps the
// event for the next turn. Does nothing after a failed wait or when the wait
// itself handled the interrupt.
void Take_Late_Interrupt(const Target_Event &event, int32_t wait_status);

} // namespace Daemon_Main
