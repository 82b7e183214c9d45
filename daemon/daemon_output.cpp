/*
 * Thin wrappers that pass the daemon's text to Console_Output.
 */
#include "daemon/daemon_output.h"

#include <cerrno>
#include <cstring>
#include <string>

#include "common/console_output.h"

namespace Daemon_Output {

void Text(std::string_view text) { Console_Output::Put(text); }

void Line(std::string_view text) { Console_Output::Put_Line(text); }

void System_Error(std::string_view text) {
  // errno is taken before the string is built, since allocation may change it.
  const int error = errno;
  std::string line(text);
  line += ": ";
  line += std::strerror(error);
  Line(line);
}

} // namespace Daemon_Output
