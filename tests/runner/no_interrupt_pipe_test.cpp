// target_runner end to end when a pipe it needs cannot be made (the
// descriptors are used up): the Ctrl-C handler's self pipe, the runner's
// first pipe2, and the wake-up pipe of a wait for the list file, each later
// one. The tests' build of the runner fails the calls that
// ORVO_TEST_FAIL_PIPE2_CALLS names.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <regex>
#include <string>
#include <thread>

#include "runner_program_fixture.h"

namespace runner_test {
namespace {

using namespace std::chrono_literals;

constexpr const char *Failing_Calls = "ORVO_TEST_FAIL_PIPE2_CALLS";

// Without the self pipe no handler is attached, and nothing else reads the
// runner's standard input: the program's console gets all of it, and the
// runner ends with its program, also while its standard input stays open.
// Typed input is there before the runner starts, or comes late, once
// anything that read standard input out of turn would wait in its read.
TEST_F(TargetRunner, WithoutTheSelfPipeStandardInputIsTheProgramsAlone) {
  const std::string typed = "abc\ndef\nquit\nnot echoed\n";
  struct Row {
    const char *what;
    const char *program;
    std::optional<std::string> input;
    std::chrono::milliseconds input_delay;
    std::string output;
  };
  const Row rows[] = {
      {"a program that reads nothing, input open and empty to the end",
       "hello.zef", std::nullopt, 0ms, "Hello from the target\n"},
      {"input typed before the start", "console_echo.zef", typed, 0ms,
       "abc\ndef\n"},
      {"input typed late", "console_echo.zef", typed, 500ms, "abc\ndef\n"},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.what);
    Program_Run run = base;
    run.environment[Failing_Calls] = "1";
    run.arguments = {"-v", "-N", "sim", example(row.program)};
    run.input = row.input;
    run.input_delay = row.input_delay;
    // A runner that never ends is a failure of its row, not a stuck test.
    run.limit = 30s;
    const auto r = Run_Program(run);
    EXPECT_EQ(r.output, verbose_start(row.program) + row.output + completed);
    EXPECT_EQ(r.errors, "");
    EXPECT_EQ(r.status, 0);
  }
}

// A Ctrl-C is served only through the self pipe. With it (another pipe2 call
// failed), a Ctrl-C stops the program at once; without it, the Ctrl-C stays
// held back: the program runs to its timeout, which stops it with the same
// report, and the runner ends with its usual lines and status.
TEST_F(TargetRunner, ACtrlCStopsTheProgramOnlyWhenTheSelfPipeWasMade) {
  // Half the timeout parts a stop by the Ctrl-C from one by the timeout,
  // however slow the machine.
  constexpr auto Timeout = 6s;
  struct Row {
    const char *failing_calls;
    bool stopped_by_the_ctrl_c;
  };
  for (const Row row : {Row{"2", true}, Row{"1", false}}) {
    SCOPED_TRACE(std::string("failing pipe2 calls: ") + row.failing_calls);
    Program_Run run = base;
    run.environment[Failing_Calls] = row.failing_calls;
    run.arguments = {"-v", "-T",  std::to_string(Timeout.count()),
                     "-N", "sim", example("forever.zef")};
    run.interrupt_after = "running ";
    run.limit = 30s;
    const auto r = Run_Program(run);
    EXPECT_TRUE(std::regex_match(r.output, interrupted_forever)) << r.output;
    EXPECT_EQ(r.errors, "");
    EXPECT_EQ(r.status, 0);
    if (row.stopped_by_the_ctrl_c)
      EXPECT_LT(r.signal_to_end, Timeout / 2);
    else
      EXPECT_GT(r.signal_to_end, Timeout / 2) << "ran to its timeout";
  }
}

// A wait for the list file whose wake-up pipe cannot be made ends the
// runner as a list that cannot be read: before anything is attached when it
// is the first wait, after the programs already run when a later one. The
// first wait is made for every kind of list file, also one that has all its
// text ready. Without the self pipe, the wait is made as usual.
TEST_F(TargetRunner, AWaitForTheListFileThatCannotBeMadeEndsTheRunner) {
  const std::string hello = example("hello.zef");
  const std::string hello_ran =
      verbose_start("hello.zef") + "Hello from the target\n" + completed;
  const std::string fifo = dir() + "/list";
  enum class List { FIFO_HELD_OPEN, FIFO_WRITTEN_LATE, REGULAR_FILE };
  struct Row {
    const char *what;
    const char *failing_calls;
    List list;
    // The names in the list; for a FIFO held open, those written before
    // the runner starts.
    std::string names;
    std::string output;
    int status;
    bool attached;
  };
  const Row rows[] = {
      {"the first wait, on a FIFO whose writer has written nothing", "2",
       List::FIFO_HELD_OPEN, "", "list: cannot be read\n", 1, false},
      {"the wait for the rest, once the first program ran", "3",
       List::FIFO_HELD_OPEN, hello + "\n", hello_ran + "list: cannot be read\n",
       1, true},
      {"the first wait, on a regular file", "2", List::REGULAR_FILE,
       hello + "\n", "list: cannot be read\n", 1, false},
      {"no self pipe, a FIFO written 1 s late", "1", List::FIFO_WRITTEN_LATE,
       hello + "\n", hello_ran, 0, true},
      {"no self pipe, a regular file", "1", List::REGULAR_FILE, hello + "\n",
       hello_ran, 0, true},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.what);
    std::filesystem::remove(dir() + "/calls.log");
    describe_target("call-log-file \"" + dir() + "/calls.log\"\n");
    std::filesystem::remove(fifo);
    int held_writer = -1;
    std::thread late;
    if (row.list == List::REGULAR_FILE) {
      write_file("list", row.names);
    } else {
      ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
      if (row.list == List::FIFO_WRITTEN_LATE) {
        late = late_writer(fifo, 1000ms, row.names);
      } else {
        held_writer = ::open(fifo.c_str(), O_RDWR | O_CLOEXEC);
        ASSERT_GE(held_writer, 0);
        ASSERT_EQ(::write(held_writer, row.names.data(), row.names.size()),
                  static_cast<ssize_t>(row.names.size()));
      }
    }
    Program_Run run = base;
    run.environment[Failing_Calls] = row.failing_calls;
    run.arguments = {"-v", "-N", "sim", "-f", "list"};
    run.limit = 30s;
    const auto r = Run_Program(run);
    if (late.joinable())
      late.join();
    if (held_writer >= 0)
      ::close(held_writer);
    EXPECT_EQ(r.output, row.output);
    EXPECT_EQ(r.errors, "");
    EXPECT_EQ(r.status, row.status);
    EXPECT_EQ(!read_file("calls.log").empty(), row.attached);
  }
}

} // namespace
} // namespace runner_test
