#include "daemon/daemon_output.h"

#include <cerrno>
#include <cstring>
#include <string>

#include "common/stdout_writes.h"

namespace Daemon_Output {

void Text(std::string_view text) { Stdout_Writes::Put(text); }

void Line(std::string_view text) {
  std::string line(text);
  line += '\n';
  Text(line);
}

void System_Error(std::string_view text) {
  const int error = errno;
  std::string line(text);
  line += ": ";
  line += std::strerror(error);
  Line(line);
}

} // namespace Daemon_Output
