// The processor time a running process has used, as the system counts it.
#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

namespace test_support {

// The user and system time of all the process's threads so far; read while
// the process has not been reaped (zero once it has).
inline std::chrono::microseconds Processor_Time(pid_t pid) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
  const std::string stat(std::istreambuf_iterator<char>(file), {});
  // After the command in parentheses: state, then ten numbers, then the
  // user and system times in clock ticks.
  std::istringstream fields(stat.substr(stat.rfind(')') + 1));
  std::string skipped;
  for (int i = 0; i < 11; ++i)
    fields >> skipped;
  long long user = 0;
  long long system = 0;
  fields >> user >> system;
  return std::chrono::microseconds((user + system) * 1000000 /
                                   sysconf(_SC_CLK_TCK));
}

} // namespace test_support
