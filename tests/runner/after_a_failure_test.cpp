// target_runner end to end after a step that failed or was interrupted: a
// download the runner refuses, a console set-up the target refused, a poll
// for events that failed under a Ctrl-C, a list line that never ends; and
// the run window, the wait for a list file's writer and the default
// executable. Whatever the failed step was, it leaves the runner, the target
// and the process as a fresh runner would find them: the step after it gives
// what it would give in a fresh runner.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <iterator>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "runner_program_fixture.h"

namespace runner_test {
namespace {

using namespace std::chrono_literals;

// The runner left the target as the last thing it did.
void expect_detached_at_the_end(const std::vector<std::string> &calls) {
  ASSERT_GE(calls.size(), 2u);
  EXPECT_EQ(calls[calls.size() - 2], "wtxToolDetach");
  EXPECT_EQ(calls.back(), "wtxTerminate");
}

// How many direct calls the target answers before the one that redirects
// its standard output to the runner's channel, in a call log.
int direct_calls_before_the_output_redirect(const std::string &log) {
  const std::vector<std::string> calls = calls_without_polls(log);
  const std::regex output_redirect("wtxDirectCall [0-9]+ 2 \\[1 [0-9]+\\]");
  int before = 0;
  for (const std::string &call : calls) {
    if (std::regex_match(call, output_redirect))
      return before;
    if (call.starts_with("wtxDirectCall "))
      ++before;
  }
  return -1;
}

TEST_F(TargetRunner, AFailedOrInterruptedStepLeavesNothingForTheNext) {
  const std::string calls_log = dir() + "/calls.log";
  const std::string call_log_directive =
      "call-log-file \"" + calls_log + "\"\n";
  const std::string hello = example("hello.zef");
  const std::string forever = example("forever.zef");
  const std::string greeting = "Hello from the target\n";
  const std::string runner_stopped_forever =
      verbose_start("forever.zef") + stopped_in_its_loop + completed;

  // Three programs in a fresh runner: every greeting reaches the host, and
  // the log tells which direct call redirects the target's standard output
  // at the first download.
  describe_target(call_log_directive);
  const auto fresh = run({"-N", "sim", hello, hello, hello});
  ASSERT_EQ(fresh.output, greeting + greeting + greeting);
  const int redirect =
      direct_calls_before_the_output_redirect(read_file("calls.log"));
  ASSERT_GE(redirect, 0);

  // A module with two text sections, which the download refuses once it is
  // loaded. The runner checks only that the named executable exists; the
  // target is given the module beside it.
  write_file("twotext.omf", "section text at 0x00180000\n"
                            "first:\n"
                            "        ret\n"
                            "section more kind 2\n"
                            "second:\n"
                            "        ret\n");
  write_file("twotext.zef", "");

  // A list whose second line is longer than any name.
  write_file("names.lst", hello + "\n" + std::string(4097, 'x') + "\n");

  const std::string fifo = dir() + "/list";
  struct Fifo_Writer {
    std::chrono::milliseconds delay;
    std::string text;
  };
  using Check = std::function<void(const Program_Result &,
                                   const std::vector<std::string> &calls)>;
  struct Row {
    const char *name;
    // Target description directives besides the call log.
    std::string directives;
    std::vector<std::string> arguments;
    Check check;
    // The signals, input or working directory of the run.
    std::function<void(Program_Run &)> harness = {};
    // When given, "list" is a FIFO with a writer of its own.
    std::optional<Fifo_Writer> fifo_writer = std::nullopt;
  };
  // Two hello runs that both went as in a fresh runner.
  const Check both_greet = [&](const Program_Result &r,
                               const std::vector<std::string> &) {
    EXPECT_EQ(r.output, greeting + greeting);
    EXPECT_EQ(r.errors, "");
    EXPECT_EQ(r.status, 0);
  };
  // A farewell program stopped at its timeout, its goodbyes ahead of its
  // exit, then (when hello_after) hello on the id of farewell's task: every
  // goodbye comes right after the stop's report, then hello greets.
  const auto every_goodbye = [&](int goodbyes, bool hello_after) -> Check {
    return [&greeting, goodbyes, hello_after](
               const Program_Result &r, const std::vector<std::string> &calls) {
      const std::size_t first_line_end = r.output.find('\n') + 1;
      EXPECT_TRUE(std::regex_match(
          r.output.substr(0, first_line_end),
          std::regex("target_runner stopped by user interrupt at pc: "
                     "1[AB][0-9A-F]{4}\n")))
          << r.output.substr(0, 200);
      std::string after_the_stop;
      for (int line = 0; line < goodbyes; ++line)
        after_the_stop += "goodbye\n";
      if (hello_after)
        after_the_stop += greeting;
      EXPECT_TRUE(r.output.substr(first_line_end) == after_the_stop)
          << "the output ends: "
          << r.output.substr(r.output.size() -
                             std::min<std::size_t>(r.output.size(), 200));
      EXPECT_EQ(r.status, 0);
      if (!hello_after)
        return;
      std::vector<std::string> exit_reports;
      std::copy_if(calls.begin(), calls.end(), std::back_inserter(exit_reports),
                   [](const std::string &call) {
                     return call.starts_with("wtxContextExitNotifyAdd");
                   });
      ASSERT_EQ(exit_reports.size(), 2u);
      EXPECT_EQ(exit_reports[0], exit_reports[1]) << "the id comes again";
    };
  };
  // The output ends with the stop's line that the program still sends,
  // right after the text given.
  const auto expect_still_sends_at_the_end = [](const Program_Result &r,
                                                const std::string &before) {
    EXPECT_TRUE(r.output.ends_with(
        before +
        "Orvo daemon: the program still sends events 2 seconds after its "
        "stop; the stop does not wait for the rest\n"))
        << r.output.substr(r.output.size() -
                           std::min<std::size_t>(r.output.size(), 200));
  };
  const Row rows[] = {
      {"a module the download refuses is taken off the target",
       "",
       {"-N", "sim", "twotext.zef"},
       [](const Program_Result &r, const std::vector<std::string> &calls) {
         EXPECT_EQ(r.output,
                   "Orvo daemon: more than one text section encountered.\n"
                   "error in download\n");
         EXPECT_EQ(r.status, 1);
         EXPECT_EQ(program_course(calls),
                   (std::vector<std::string>{"load", "unload"}));
         expect_detached_at_the_end(calls);
       }},

      {"a console set-up the target refused is made again at the next "
       "download",
       "fail-call wtxDirectCall 1 after " + std::to_string(redirect) + "\n",
       {"-N", "sim", hello, hello, hello},
       [&](const Program_Result &r, const std::vector<std::string> &) {
         // The first greeting went to the target's own console.
         EXPECT_EQ(r.output,
                   "Orvo daemon: Can't redirect std-out, errno = 0\n" +
                       greeting + greeting);
         EXPECT_EQ(r.errors, "");
         EXPECT_EQ(r.status, 0);
       }},

      {"a trap that could not be taken away, then a failed detach in the "
       "reopen",
       "fail-call wtxErrHandlerRemove 1\nfail-call wtxToolDetach 1\n",
       {"-N", "sim", hello, hello},
       both_greet},

      {"a step the trap cut short, a trap that could not be taken away, then "
       "a failed detach in the reopen",
       // The step's first call is the copy of the path into target memory.
       "fail-call wtxMemAlloc 1\nfail-call wtxErrHandlerRemove 1\n"
       "fail-call wtxToolDetach 1\n",
       {"-N", "sim", hello, hello},
       both_greet},

      {"a line typed while no console is set up goes to no channel",
       "fail-call wtxDirectCall 1 after " + std::to_string(redirect) + "\n",
       {"-T", "10", "-N", "sim", forever},
       [&](const Program_Result &r, const std::vector<std::string> &calls) {
         EXPECT_TRUE(r.output.starts_with(
             "Orvo daemon: Can't redirect std-out, errno = 0\n"
             "Orvo daemon: Error in call to wtxVioWrite---short write."))
             << r.output;
         EXPECT_EQ(r.status, 0);
         EXPECT_LT(r.signal_to_end, 5s) << "not at the timeout";
         // The set-up released its channel: another tool may hold it now.
         EXPECT_EQ(
             std::count(calls.begin(), calls.end(), "wtxVioChanRelease 3"), 1);
         EXPECT_EQ(std::count_if(calls.begin(), calls.end(),
                                 [](const std::string &call) {
                                   return call.starts_with("wtxVioWrite");
                                 }),
                   0);
       },
       [&](Program_Run &run) {
         run.input = "typed line\n";
         run.interrupt_after = "short write.";
       }},

      {"a Ctrl-C in a poll that failed leaves nothing for the next program",
       // The program's first poll is held 1 s, long enough for the Ctrl-C
       // to come meanwhile, and fails once it is back.
       "delay-call wtxEventGet 1 1000\nfail-call wtxEventGet 1\n",
       {"-v", "-T", "30", "-N", "sim", forever, forever},
       [&](const Program_Result &r, const std::vector<std::string> &) {
         EXPECT_TRUE(std::regex_match(
             r.output, std::regex(verbose_start("forever.zef") +
                                  "Orvo daemon: eventDesc is NULL\n"
                                  "Target \"WAIT\" failed\n" +
                                  runner_stopped_forever)))
             << r.output;
         EXPECT_EQ(r.status, 0);
       },
       [&](Program_Run &run) {
         run.interrupt_once_file_holds = {calls_log, "wtxEventGet"};
         run.interrupt_after =
             "Target \"WAIT\" failed\n" + verbose_start("forever.zef");
       }},

      {"a program's stop takes its output and its exit, which do not end "
       "the next program",
       // At its timeout farewell is stopped, and its run time says goodbye
       // ten times ahead of its exit: the stop takes the ten lines and the
       // exit, under the id that hello's task gets next.
       "",
       {"-T", "1", "-N", "sim", test_program("farewell.zef"), hello},
       every_goodbye(10, true)},

      {"a program's stop takes thousands of lines ahead of its exit",
       // The stop takes all 5000 goodbyes and the exit, whether a program
       // follows or not: none is lost, none reaches the next program.
       "",
       {"-T", "1", "-N", "sim", test_program("long_farewell.zef"), hello},
       every_goodbye(5000, true)},

      {"a program's stop run alone loses none of thousands of lines",
       "",
       {"-T", "1", "-N", "sim", test_program("long_farewell.zef")},
       every_goodbye(5000, false)},

      {"a program's stop loses none of thousands of lines on a target server "
       "that answers each poll in 1 ms",
       // Taking the 5000 goodbyes takes more than 5 seconds: the program has
       // ended, and its exit lies behind them.
       "delay-call wtxEventGet 100000 1\n",
       {"-T", "1", "-N", "sim", test_program("long_farewell.zef")},
       every_goodbye(5000, false)},

      {"a task that its program's stop starts and that sends for ever ends "
       "the stop after a while, also on a slow target server",
       // Its 3000 goodbyes take more than 2 seconds, and the program's exit
       // comes behind them; what is still sent after that is not the ended
       // program's.
       "delay-call wtxEventGet 100000 1\n",
       {"-T", "1", "-N", "sim", test_program("stops_then_sends.zef")},
       [&](const Program_Result &r, const std::vector<std::string> &) {
         std::string goodbyes;
         for (int line = 0; line < 3000; ++line)
           goodbyes += "goodbye\n";
         EXPECT_TRUE(std::regex_search(
             r.output,
             std::regex("^target_runner stopped by user interrupt at pc: "
                        "B[0-9A-F]{4}\n")))
             << r.output.substr(0, 200);
         EXPECT_NE(r.output.find(goodbyes + "after the stop\n"),
                   std::string::npos)
             << "every goodbye, then the exit";
         expect_still_sends_at_the_end(r, "");
         EXPECT_EQ(r.status, 0);
         EXPECT_LT(r.elapsed, 15s) << "held by what the stop did not end";
       }},

      {"a program's stop that ends nothing while the program writes on "
       "ends after a while",
       // chatter, which nothing holds (no _ada_dbg_suspend), writes on
       // through its run time's stop, which answers as if it had ended the
       // program's tasks but ends none: the stop takes what it writes for 2
       // seconds, then for a bounded count of events more, and says so. It
       // is not left waiting for an exit that never comes.
       "routine-result _a_stop 0\nmissing-routine _ada_dbg_suspend\n",
       {"-T", "1", "-N", "sim", test_program("chatter.zef")},
       [&](const Program_Result &r, const std::vector<std::string> &) {
         expect_still_sends_at_the_end(r, "chatter\n");
         EXPECT_EQ(r.status, 0);
         // Some 5 seconds, 12 in the sanitizer build: 2 seconds for the relay
         // before the report, 2 for the stop, then the 100000 events.
         EXPECT_LT(r.elapsed, 60s) << "held by a program that never ends";
       },
       [](Program_Run &run) { run.limit = 90s; }},

      {"a list file without a line end is refused at once",
       "",
       {"-N", "sim", "-f", "/dev/zero"},
       [](const Program_Result &r, const std::vector<std::string> &) {
         EXPECT_EQ(r.errors, "");
         EXPECT_EQ(r.output, "/dev/zero: a line is longer than 4096 bytes\n");
         EXPECT_EQ(r.status, 1);
         EXPECT_LT(r.elapsed, 10s);
       }},

      {"a list line longer than any name ends the runner after the program "
       "before it",
       "",
       {"-N", "sim", "-f", "names.lst"},
       [&](const Program_Result &r, const std::vector<std::string> &calls) {
         EXPECT_EQ(r.output,
                   greeting + "names.lst: a line is longer than 4096 bytes\n");
         EXPECT_EQ(r.errors, "");
         EXPECT_EQ(r.status, 1);
         EXPECT_EQ(
             program_course(calls),
             (std::vector<std::string>{"load", "start", "stop", "unload"}));
         expect_detached_at_the_end(calls);
       }},

      {"a Ctrl-C during the start of a later program stops it",
       "delay-call wtxContextCreate 2 1500\n",
       {"-v", "-T", "10", "-N", "sim", hello, forever},
       [&](const Program_Result &r, const std::vector<std::string> &) {
         EXPECT_TRUE(std::regex_match(
             r.output, std::regex(verbose_start("hello.zef") + greeting +
                                  completed + runner_stopped_forever)))
             << r.output;
         EXPECT_EQ(r.status, 0);
         EXPECT_LT(r.signal_to_end, 5s) << "not at the timeout";
       },
       [&](Program_Run &run) {
         // forever's start: its entry is at its fixed text address.
         run.interrupt_once_file_holds = {
             calls_log,
             "wtxContextCreate {3 0 0 \"OrvoStartupTask\" 200 9 0 0 " +
                 std::to_string(0x00130000) + " "};
       }},

      {"a Ctrl-C stops a program named by a list file's late writer",
       "",
       {"-v", "-T", "10", "-N", "sim", "-f", "list"},
       [](const Program_Result &r, const std::vector<std::string> &) {
         EXPECT_TRUE(std::regex_match(r.output, interrupted_forever))
             << r.output;
         EXPECT_EQ(r.status, 0);
         EXPECT_LT(r.signal_to_end, 5s) << "not at the timeout";
       },
       [&](Program_Run &run) { run.interrupt_after = "running " + forever; },
       Fifo_Writer{1000ms, forever + "\n"}},

      {"a list file whose writer leaves without writing is an empty list",
       "",
       {"-N", "sim", "-f", "list"},
       [](const Program_Result &r, const std::vector<std::string> &) {
         EXPECT_EQ(r.output, "");
         EXPECT_EQ(r.errors, "");
         EXPECT_EQ(r.status, 0);
         EXPECT_LT(r.elapsed, 10s);
       },
       {},
       Fifo_Writer{500ms, ""}},

      {"the default executable is missing in a working directory that was "
       "removed",
       "",
       {"-N", "sim"},
       [](const Program_Result &r, const std::vector<std::string> &) {
         EXPECT_EQ(r.output, "a.out: no such file\n");
         EXPECT_EQ(r.errors, "");
         EXPECT_EQ(r.status, 1);
       },
       [&](Program_Run &run) {
         run.directory = dir() + "/gone";
         std::filesystem::create_directory(run.directory);
         run.directory_removed = true;
       }},
  };

  for (const Row &row : rows) {
    SCOPED_TRACE(row.name);
    // The log of the row before must not give a signal.
    std::filesystem::remove(calls_log);
    describe_target(row.directives + call_log_directive);
    Program_Run run = base;
    run.arguments = row.arguments;
    // A runner that never ends is a failure of its row, not a stuck test.
    run.limit = 30s;
    if (row.harness)
      row.harness(run);
    std::thread writer;
    if (row.fifo_writer) {
      std::filesystem::remove(fifo);
      ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
      writer = late_writer(fifo, row.fifo_writer->delay, row.fifo_writer->text);
    }
    const auto r = Run_Program(run);
    if (writer.joinable())
      writer.join();
    row.check(r, calls_without_polls(read_file("calls.log")));
  }
}

} // namespace
} // namespace runner_test
