/*
 * Writes a text line to standard output and flushes it immediately.
 */
#include "commands/command_support.h"

#include <cstdio>

namespace Target_Cmds {

void Put_Plain_Line(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

} // namespace Target_Cmds
