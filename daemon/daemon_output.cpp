#include "daemon/daemon_output.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

namespace Daemon_Output {

void Text(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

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
