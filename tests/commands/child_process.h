// Runs a test scenario in a child process: it starts from the module state
// the parent has, may change process-wide things (descriptors, session,
// terminal) without touching the parent, and cannot hang the test run.
#pragma once

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <exception>
#include <fstream>
#include <functional>
#include <string>

namespace command_test {

// The processor time (user and system) in the record, in milliseconds.
inline long processor_ms(const rusage &used) {
  return (used.ru_utime.tv_sec + used.ru_stime.tv_sec) * 1000 +
         (used.ru_utime.tv_usec + used.ru_stime.tv_usec) / 1000;
}

// The read calls a process has made ("self", or a process id; also of a
// process that has ended and is not yet waited for); -1 when the system does
// not say.
inline long read_calls_of(const std::string &process) {
  std::ifstream io("/proc/" + process + "/io");
  for (std::string name; io >> name;) {
    long value = 0;
    io >> value;
    if (name == "syscr:")
      return value;
  }
  return -1;
}

// Gives what the scenario found wrong ("" when nothing). A scenario that
// does not end within the time limit is killed and reported.
inline std::string in_child(const std::function<std::string()> &scenario,
                            unsigned time_limit_seconds = 20) {
  int report[2];
  if (::pipe(report) != 0)
    return "pipe failed";
  std::fflush(stdout);
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(report[0]);
    ::alarm(time_limit_seconds);
    std::string found;
    try {
      found = scenario();
    } catch (const std::exception &e) {
      found = std::string("exception: ") + e.what();
    }
    const ssize_t ignored = ::write(report[1], found.data(), found.size());
    (void)ignored;
    ::_exit(0);
  }
  ::close(report[1]);
  std::string found;
  char buffer[256];
  ssize_t got;
  while ((got = ::read(report[0], buffer, sizeof buffer)) > 0)
    found.append(buffer, static_cast<std::size_t>(got));
  ::close(report[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  if (WIFSIGNALED(status))
    found +=
        WTERMSIG(status) == SIGALRM
            ? " (did not end in time)"
            : " (ended by signal " + std::to_string(WTERMSIG(status)) + ")";
  return found;
}

} // namespace command_test
