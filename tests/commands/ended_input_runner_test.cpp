// target_runner with its standard input at its end, running a program that
// waits for input: the input is read once, not at every poll of the target,
// and the polls do not spin. Both are measured over a stretch of the run
// while it polls, so that what the start-up and the ending read and use
// (which the sanitizers add to) does not count.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "child_process.h"
#include "tests/support/processor_time.h"
#include "tests/support/scoped_work_directory.h"

namespace {

using namespace std::chrono_literals;

// The polls for events that the call log shows so far.
long polls_in(const std::string &log_path) {
  std::ifstream log(log_path);
  long polls = 0;
  for (std::string line; std::getline(log, line);)
    if (line.starts_with("wtxEventGet"))
      ++polls;
  return polls;
}

TEST(RunnerWithEndedInput, ReadsItsStandardInputOnce) {
  const test_support::Scoped_Work_Directory directory;
  const std::string calls = (directory.path() / "calls.log").string();
  const std::string description = (directory.path() / "target.desc").string();
  std::ofstream(description) << "call-log-file \"" << calls << "\"\n";
  const std::string program =
      std::string(ORVO_EXAMPLES_DIR) + "/console_echo.zef";
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    const int nothing = ::open("/dev/null", O_RDWR);
    ::dup2(nothing, 0);
    ::dup2(nothing, 1);
    ::dup2(nothing, 2);
    ::setenv("SIMTARGET_CONFIG", description.c_str(), 1);
    ::execl(SHORT_WAIT_RUNNER_PATH, "target_runner", "-N", "sim", "-T", "60",
            program.c_str(), static_cast<char *>(nullptr));
    ::_exit(127);
  }
  const auto ended = [pid] {
    siginfo_t info{};
    return ::waitid(P_PID, static_cast<id_t>(pid), &info,
                    WEXITED | WNOHANG | WNOWAIT) == 0 &&
           info.si_pid == pid;
  };
  // Polling has begun and the first input request has been served: the
  // input has given its end.
  const auto give_up = std::chrono::steady_clock::now() + 30s;
  while (polls_in(calls) < 3 && !ended() &&
         std::chrono::steady_clock::now() < give_up)
    std::this_thread::sleep_for(10ms);
  const std::string process = std::to_string(pid);
  const long reads_before = command_test::read_calls_of(process);
  const auto processor_before = test_support::Processor_Time(pid);
  const long polls_before = polls_in(calls);
  std::this_thread::sleep_for(1s);
  const long reads = command_test::read_calls_of(process) - reads_before;
  const auto processor = test_support::Processor_Time(pid) - processor_before;
  const long polls = polls_in(calls) - polls_before;
  const bool ran_through = !ended();

  // A Ctrl-C ends the run as a user's would.
  ::kill(pid, SIGINT);
  for (int waited = 0; waited < 300 && !ended(); ++waited)
    std::this_thread::sleep_for(100ms);
  if (!ended())
    ::kill(pid, SIGKILL);
  int status = 0;
  ::waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
      << "status " << status;
  ASSERT_TRUE(ran_through) << "the run ended before it was measured";
  ASSERT_GT(polls, 10) << "the runner polled the target meanwhile";
  if (reads_before < 0)
    GTEST_SKIP() << "the system does not count read calls";
  // An input read at every poll would be one read a poll.
  EXPECT_LT(reads, 5) << "in " << polls << " polls";
  EXPECT_LT(processor, 500ms) << "of a second's polling";
}

} // namespace
