/*
 * Installs a SIGINT handler and discards the previous one that std::signal returns.
 */
#include "commands/interrupt_hook.h"

#include <csignal>

namespace Interrupt_Hook {

void Install(void (*handler)(int)) {
  static_cast<void>(std::signal(SIGINT, handler));
}

} // namespace Interrupt_Hook
