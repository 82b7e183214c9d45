// target_runner end to end when what it makes at start-up cannot be made:
// a pipe (the descriptors used up; the wake-up pipe of each wait for the
// list file too) or a thread (a limit on threads or tasks reached). The
// tests' build of the runner fails the pipe2 calls that
// ORVO_TEST_FAIL_PIPE2_CALLS names and the thread creations that
// ORVO_TEST_FAIL_THREAD_CALLS names.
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

constexpr const char *Failing_Pipes = "ORVO_TEST_FAIL_PIPE2_CALLS";
constexpr const char *Failing_Threads = "ORVO_TEST_FAIL_THREAD_CALLS";

// When the first pipe the runner makes fails, as when it starts with its
// descriptors used up, nothing but the program's console reads the runner's
// standard input: the program gets all of it, and the runner ends with its
// program, also while its standard input stays open. Typed input is there
// before the runner starts, or comes late, once anything that read standard
// input out of turn would wait in its read.
TEST_F(TargetRunner, WhenNoPipeCanBeMadeStandardInputIsTheProgramsAlone) {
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
    run.environment[Failing_Pipes] = "1";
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

// A Ctrl-C needs no descriptor of the runner's: with the first pipe the
// runner makes failing, as with every pipe made, a Ctrl-C while the program
// runs stops it at once, and one that comes as the runner starts up is kept
// for the program and stops it once it runs. A Ctrl-C that was held back
// or lost would leave the program running to its timeout.
TEST_F(TargetRunner, ACtrlCStopsTheProgramWhetherOrNotAPipeCanBeMade) {
  // Half the timeout parts a stop by the Ctrl-C from one by the timeout,
  // however slow the machine.
  constexpr auto Timeout = 6s;
  struct Row {
    const char *failing_pipes;
    bool at_start_up;
  };
  for (const Row row : {Row{nullptr, false}, Row{"1", false},
                        Row{nullptr, true}, Row{"1", true}}) {
    SCOPED_TRACE(std::string(row.failing_pipes ? "the first pipe fails"
                                               : "every pipe is made") +
                 (row.at_start_up ? ", Ctrl-C at start-up"
                                  : ", Ctrl-C while the program runs"));
    Program_Run run = base;
    if (row.failing_pipes)
      run.environment[Failing_Pipes] = row.failing_pipes;
    run.arguments = {"-v", "-T",  std::to_string(Timeout.count()),
                     "-N", "sim", example("forever.zef")};
    if (row.at_start_up)
      run.interrupt_after_hold_back = 1ms;
    else
      run.interrupt_after = "running ";
    run.limit = 30s;
    const auto r = Run_Program(run);
    EXPECT_TRUE(std::regex_match(r.output, interrupted_forever)) << r.output;
    EXPECT_EQ(r.errors, "");
    EXPECT_EQ(r.status, 0);
    EXPECT_LT(r.signal_to_end, Timeout / 2);
  }
}

// A wait for the list file whose wake-up pipe cannot be made ends the
// runner as a list that cannot be read: before anything is attached when it
// is the first wait, after the programs already run when a later one. The
// first wait is made for every kind of list file, also one that has all its
// text ready. The waits make the runner's only pipes: the first wait's is
// its first pipe2 call, the wait for the rest its second.
TEST_F(TargetRunner, AWaitForTheListFileThatCannotBeMadeEndsTheRunner) {
  const std::string hello = example("hello.zef");
  const std::string hello_ran =
      verbose_start("hello.zef") + "Hello from the target\n" + completed;
  const std::string fifo = dir() + "/list";
  enum class List { FIFO_HELD_OPEN, FIFO_WRITTEN_LATE, REGULAR_FILE };
  struct Row {
    const char *what;
    // The runner's pipe2 calls that fail; none when null.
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
      {"the first wait, on a FIFO whose writer has written nothing", "1",
       List::FIFO_HELD_OPEN, "", "list: cannot be read\n", 1, false},
      {"the wait for the rest, once the first program ran", "2",
       List::FIFO_HELD_OPEN, hello + "\n", hello_ran + "list: cannot be read\n",
       1, true},
      {"the first wait, on a regular file", "1", List::REGULAR_FILE,
       hello + "\n", "list: cannot be read\n", 1, false},
      {"every pipe made, a FIFO written 1 s late", nullptr,
       List::FIFO_WRITTEN_LATE, hello + "\n", hello_ran, 0, true},
      {"every pipe made, a regular file", nullptr, List::REGULAR_FILE,
       hello + "\n", hello_ran, 0, true},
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
    if (row.failing_calls)
      run.environment[Failing_Pipes] = row.failing_calls;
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

// A thread that cannot be made at start-up (the interrupt monitor, the run
// timer, the Ctrl-C handler's, in that order) ends the runner as an
// exception of its main flow does: its line on standard error and status
// 70, never a signal, and before anything reaches the target. The handler's
// thread is made by the main flow itself, which says so on standard output
// too. With every thread made, the program runs. The simulated target's own
// thread, which runs its tasks in the background, is made at the first
// attach (after the runner's three): one that cannot be made fails the
// attach with the description's line, and the runner ends as after any
// failed attach.
TEST_F(TargetRunner, AThreadThatCannotBeMadeAtStartUpEndsTheRunner) {
  const std::string failed =
      "target_runner: unhandled exception (Resource temporarily "
      "unavailable)\n";
  const std::string attach_failed =
      "Orvo daemon: Tool attach (wtxToolAttach) failed.  Error message : " +
      dir() +
      "/target.desc line 1: cannot start the thread that runs the tasks: "
      "Resource temporarily unavailable\n";
  struct Row {
    // The runner's thread creations that fail; none when null.
    const char *failing_threads;
    std::string output;
    std::string errors;
    int status;
    // The runner as invoked: its lines name it by what follows the last
    // slash.
    std::string argument_0 = "target_runner";
    // Directives ahead of the call log's.
    std::string directives = "";
  };
  const Row rows[] = {
      {"1", "", failed, 70},
      {"2", "", failed, 70},
      {"3", "target_runner: unexpected exception\n", failed, 70},
      {nullptr, "Hello from the target\n", "", 0},
      {"1", "", failed, 70, "/opt/orvo/bin/target_runner"},
      {"3", "target_runner: unexpected exception\n", failed, 70,
       "./target_runner"},
      {"4", attach_failed, "", 1, "target_runner", "run-in-background\n"},
      {nullptr, "Hello from the target\n", "", 0, "target_runner",
       "run-in-background\n"},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.failing_threads ? row.failing_threads : "none fails");
    SCOPED_TRACE(row.argument_0 + " " + row.directives);
    std::filesystem::remove(dir() + "/calls.log");
    describe_target(row.directives + "call-log-file \"" + dir() +
                    "/calls.log\"\n");
    Program_Run run = base;
    run.argument_0 = row.argument_0;
    if (row.failing_threads)
      run.environment[Failing_Threads] = row.failing_threads;
    run.arguments = {"-N", "sim", example("hello.zef")};
    run.limit = 30s;
    const auto r = Run_Program(run);
    EXPECT_EQ(r.output, row.output);
    EXPECT_EQ(r.errors, row.errors);
    EXPECT_EQ(r.status, row.status);
    EXPECT_EQ(r.end_signal, 0);
    EXPECT_EQ(read_file("calls.log").empty(), row.status != 0)
        << "the target is reached only by a runner that started";
  }
}

} // namespace
} // namespace runner_test
