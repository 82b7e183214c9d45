// The main flow of zentha: the handshake, then serving the debugger while
// the target is stopped and relaying the program's console while it runs.
#pragma once

namespace Daemon_Main {

// Returns when the exchange is over, when waiting for a target event fails,
// or after a module ended the work with D_ENV.EXIT_DAEMON_QUIETLY. Any other
// failure leaves it.
void Run(int argc, const char *const *argv);

} // namespace Daemon_Main
