// A plain installer of a SIGINT handler. Neither program uses it: their
// Ctrl-C goes through User_Interrupt.
#pragma once

namespace Interrupt_Hook {

// Makes the function the handler of SIGINT (signal 2); the handling it
// replaces is not kept.
void Install(void (*handler)(int));

} // namespace Interrupt_Hook
