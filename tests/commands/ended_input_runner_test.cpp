// target_runner with its standard input at its end, running a program that
// waits for input until the run's timeout: the input is read once, not at
// every poll of the target.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <string>
#include <thread>

#include "child_process.h"

namespace {

TEST(RunnerWithEndedInput, ReadsItsStandardInputOnce) {
  const std::string program =
      std::string(ORVO_EXAMPLES_DIR) + "/console_echo.zef";
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    const int nothing = ::open("/dev/null", O_RDWR);
    ::dup2(nothing, 0);
    ::dup2(nothing, 1);
    ::dup2(nothing, 2);
    ::execl(SHORT_WAIT_RUNNER_PATH, "target_runner", "-N", "sim", "-T", "2",
            program.c_str(), static_cast<char *>(nullptr));
    ::_exit(127);
  }
  siginfo_t ended{};
  for (int waited = 0; waited < 600; ++waited) {
    ended.si_pid = 0;
    ASSERT_EQ(::waitid(P_PID, static_cast<id_t>(pid), &ended,
                       WEXITED | WNOHANG | WNOWAIT),
              0);
    if (ended.si_pid == pid)
      break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  if (ended.si_pid != pid)
    ::kill(pid, SIGKILL);
  const long reads = command_test::read_calls_of(std::to_string(pid));
  int status = 0;
  rusage used{};
  ::wait4(pid, &status, 0, &used);
  ASSERT_EQ(ended.si_pid, pid) << "the runner did not end";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  if (reads < 0)
    GTEST_SKIP() << "the system does not count read calls";
  // Loading and the start-up read a few dozen times; an input read at every
  // poll of the target would be hundreds in 2 seconds.
  EXPECT_LT(reads, 100);
  EXPECT_LT(command_test::processor_ms(used), 1000);
}

} // namespace
