// target_runner end to end, from its start to its first download: a Ctrl-C
// while it reads its command line, attaches and sets up; the list file from
// a pipe, a device or a FIFO; a working directory that was removed.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "runner_program_fixture.h"

namespace runner_test {
namespace {

using namespace std::chrono_literals;

// A Ctrl-C at any moment after the runner held Ctrl-C back, up to the
// download and beyond, stops the first program: kept until it runs, or
// taken while it runs. A Ctrl-C that was lost leaves the program running to
// its timeout.
TEST_F(TargetRunner, ACtrlCSoonAfterTheStartStopsTheFirstProgram) {
  constexpr int Runs = 40;
  constexpr auto Timeout = 20s;
  std::mt19937 random(20261215);
  std::uniform_int_distribution<int> delay_us(0, 50'000);
  int stopped = 0;
  for (int i = 0; i < Runs; ++i) {
    const std::chrono::microseconds delay(delay_us(random));
    SCOPED_TRACE("run " + std::to_string(i) + ", Ctrl-C " +
                 std::to_string(delay.count()) + " us after the hold-back");
    base.interrupt_after_hold_back = delay;
    const auto r = run({"-v", "-T", std::to_string(Timeout.count()), "-N",
                        "sim", example("forever.zef")});
    // Only a sanitizer's start-up may take the signal before the runner
    // sees it: that ends the process as it would any that has not started.
    if (r.end_signal == SIGINT)
      continue;
    ASSERT_LT(r.elapsed, Timeout) << "lost until the timeout\n" << r.output;
    ASSERT_TRUE(std::regex_match(r.output, interrupted_forever)) << r.output;
    ASSERT_EQ(r.status, 0);
    ++stopped;
  }
  EXPECT_GT(stopped, Runs / 2);
}

// The attach held by the target server: a Ctrl-C meanwhile is kept for the
// first program, which is stopped once it runs; when the attach then fails,
// the failure is all there is to see.
TEST_F(TargetRunner, ACtrlCDuringTheAttachIsKeptForTheFirstProgram) {
  const std::string calls = dir() + "/calls.log";
  const std::string held = "delay-call wtxRegisterForEvent 1 3000\n"
                           "call-log-file \"" +
                           calls + "\"\n";
  base.interrupt_once_file_holds = {calls, "wtxRegisterForEvent"};

  describe_target(held);
  const auto r = run({"-v", "-T", "20", "-N", "sim", example("forever.zef")});
  expect_stopped_once_it_ran(r, read_file("calls.log"));

  std::filesystem::remove(calls);
  describe_target(held + "fail-call wtxRegisterForEvent 1\n");
  const auto failed =
      run({"-v", "-T", "20", "-N", "sim", example("forever.zef")});
  EXPECT_EQ(failed.output,
            "Orvo daemon: Register for event (wtxRegisterForEvent) failed. "
            "Error message: wtxRegisterForEvent failed: fault injected by the "
            "target description\n");
  EXPECT_EQ(failed.errors, "");
  EXPECT_EQ(failed.status, 1);
}

// A list file is read whatever kind of file it is: the names a shell or a
// test hands over through a pipe, standard input or a FIFO are run in order.
TEST_F(TargetRunner, AListFileIsReadWhateverItsKind) {
  const std::string names =
      example("hello.zef") + "\n" + example("exit_code.zef") + "\n";
  const std::string both_ran = verbose_start("hello.zef") +
                               "Hello from the target\n" + completed +
                               verbose_start("exit_code.zef") + completed;
  const std::string fifo = dir() + "/list";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  struct Case {
    const char *what;
    std::string list;
    std::function<void(Program_Run &)> hand_over;
    bool writer_late = false;
  };
  const Case cases[] = {
      {"a pipe as /dev/fd/3", "/dev/fd/3",
       [&](Program_Run &run) { run.descriptor_3_input = names; }},
      {"/dev/stdin", "/dev/stdin",
       [&](Program_Run &run) { run.input = names; }},
      {"a FIFO whose writer comes 2 s late", "list", [](Program_Run &) {},
       true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Program_Run r = base;
    r.arguments = {"-v", "-N", "sim", "-f", c.list};
    c.hand_over(r);
    std::thread writer;
    if (c.writer_late)
      writer = late_writer(fifo, 2000ms, names);
    const auto result = Run_Program(r);
    if (writer.joinable())
      writer.join();
    EXPECT_EQ(result.output, both_ran);
    EXPECT_EQ(result.errors, "");
    EXPECT_EQ(result.status, 0);
  }

  // An empty list runs nothing.
  const auto empty = run({"-N", "sim", "-f", "/dev/null"});
  EXPECT_EQ(empty.output, "");
  EXPECT_EQ(empty.status, 0);
  // A directory cannot be read; a name that is not there is missing.
  const auto directory = run({"-N", "sim", "-f", dir()});
  EXPECT_EQ(directory.output, dir() + ": cannot be read\n");
  EXPECT_EQ(directory.status, 1);
  const auto missing = run({"-N", "sim", "-f", "absent"});
  EXPECT_EQ(missing.output, "absent: no such file\n");
  EXPECT_EQ(missing.status, 1);
}

// A Ctrl-C while the runner waits for the writer of its list file ends the
// runner at once: before anything is attached when no name has come yet.
TEST_F(TargetRunner, ACtrlCEndsTheWaitForTheListFilesWriter) {
  ASSERT_EQ(::mkfifo((dir() + "/list").c_str(), 0600), 0);
  describe_target("call-log-file \"" + dir() + "/calls.log\"\n");
  base.interrupt_after_hold_back = 1s;
  base.limit = 30s;
  const auto r = run({"-N", "sim", "-f", "list", example("hello.zef")});
  EXPECT_EQ(r.output, "list: the list was not read: interrupted\n");
  EXPECT_EQ(r.errors, "");
  EXPECT_EQ(r.status, 1);
  EXPECT_LT(r.signal_to_end, 1s);
  EXPECT_EQ(read_file("calls.log"), "") << "nothing attached";

  // The same for a writer that has not written the next name yet, once the
  // first program has run. The test holds the FIFO open as its writer.
  const int writer = ::open((dir() + "/list").c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(writer, 0);
  const std::string first = example("hello.zef") + "\n";
  ASSERT_EQ(::write(writer, first.data(), first.size()),
            static_cast<ssize_t>(first.size()));
  Program_Run waiting = base;
  waiting.interrupt_after_hold_back.reset();
  waiting.interrupt_after = completed;
  waiting.interrupt_delay = 500ms;
  waiting.arguments = {"-v", "-N", "sim", "-f", "list"};
  const auto later = Run_Program(waiting);
  ::close(writer);
  EXPECT_EQ(later.output,
            verbose_start("hello.zef") + "Hello from the target\n" + completed +
                "list: the rest of the list was not read: interrupted\n");
  EXPECT_EQ(later.status, 1);
  EXPECT_LT(later.signal_to_end, 1s);
}

// Started in a working directory that was removed: an absolute name needs
// none and runs; a relative one is missing.
TEST_F(TargetRunner, AbsoluteNamesRunInAWorkingDirectoryThatWasRemoved) {
  const std::string gone = dir() + "/gone";
  std::filesystem::create_directory(gone);
  base.directory = gone;
  base.directory_removed = true;
  const auto absolute = run({"-N", "sim", example("hello.zef")});
  EXPECT_EQ(absolute.output, "Hello from the target\n");
  EXPECT_EQ(absolute.errors, "");
  EXPECT_EQ(absolute.status, 0);

  std::filesystem::create_directory(gone);
  const auto relative = run({"-N", "sim", "hello.zef"});
  EXPECT_EQ(relative.output,
            "hello.zef: no such file\n"
            "If specifying command line arguments use -a option.\n");
  EXPECT_EQ(relative.errors, "");
  EXPECT_EQ(relative.status, 1);
}

} // namespace
} // namespace runner_test
