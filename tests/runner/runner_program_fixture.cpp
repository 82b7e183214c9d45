/*
 * Helpers for the end-to-end runner tests: paths of the built example and test programs, pieces of
 * the expected -v output joined into one regular expression, and readers of the simulated target's
 * call log. The log readers drop event polls, whose count varies with timing, reduce calls to
 * load, start, stop and unload steps, and count polls before the interrupt's stop.
 * expect_stopped_once_it_ran combines all of them on one run, and late_writer feeds a FIFO from
 * its own thread.
 */
#include "runner_program_fixture.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <sstream>

namespace runner_test {

static const std::string examples = ORVO_EXAMPLES_DIR;

std::string example(const std::string &name) { return examples + "/" + name; }

std::string test_program(const std::string &name) {
  return std::string(TEST_PROGRAMS_DIR) + "/" + name;
}

std::string verbose_start(const std::string &name) {
  return "\nstart address:  1    <= used by kelvo\nzef file start: 1\n"
         "running " +
         example(name) + "\n";
}

const std::string completed = "\ntarget_runner completed normally\n";

const std::string stopped_in_its_loop =
    "target_runner stopped by user interrupt at pc: 13[0-9A-F]{4}\n";

const std::regex interrupted_forever(verbose_start("forever.zef") +
                                     stopped_in_its_loop + completed);

std::vector<std::string> calls_without_polls(const std::string &log) {
  std::vector<std::string> calls;
  std::istringstream lines(log);
  for (std::string line; std::getline(lines, line);)
    if (!line.starts_with("wtxEventGet") && !line.starts_with("wtxResultFree"))
      calls.push_back(line);
  return calls;
}

std::vector<std::string> program_course(const std::vector<std::string> &calls) {
  std::vector<std::string> course;
  for (const std::string &call : calls) {
    if (call.starts_with("wtxObjModuleLoad "))
      course.push_back("load");
    else if (call.starts_with("wtxContextCreate "))
      course.push_back("start");
    else if (call.find("\"_a_stop\"") != std::string::npos)
      course.push_back("stop");
    else if (call.starts_with("wtxObjModuleUnload "))
      course.push_back("unload");
  }
  return course;
}

long polls_before_the_stop(const std::string &log) {
  long polls = 0;
  std::istringstream lines(log);
  for (std::string call; std::getline(lines, call);) {
    // A continue or resume restarts the count, so only polls after the program's last start are
    // counted; for "wtxContextCont", "wtxEventGet", then the suspend call, the result is 1.
    if (call.starts_with("wtxContextCont ") ||
        call.starts_with("wtxContextResume "))
      polls = 0;
    else if (call.starts_with("wtxEventGet"))
      ++polls;
    else if (call.find("\"_ada_dbg_suspend\"") != std::string::npos)
      return polls;
  }
  // No suspend call in the log gives -1, which no expected count matches.
  return -1;
}

void expect_stopped_once_it_ran(const Program_Result &r,
                                const std::string &calls_log) {
  EXPECT_TRUE(std::regex_match(r.output, interrupted_forever)) << r.output;
  EXPECT_EQ(r.errors, "");
  EXPECT_EQ(r.status, 0);
  const std::vector<std::string> calls = calls_without_polls(calls_log);
  EXPECT_EQ(program_course(calls),
            (std::vector<std::string>{"load", "start", "stop", "unload"}));
  EXPECT_EQ(std::count_if(calls.begin(), calls.end(),
                          [](const std::string &call) {
                            return call.find("\"_ada_dbg_suspend\"") !=
                                   std::string::npos;
                          }),
            1)
      << "the interrupt's stop";
  // Checked first so that a short log ends the test instead of indexing before the vector's start.
  ASSERT_GE(calls.size(), 2u);
  EXPECT_EQ(calls[calls.size() - 2], "wtxToolDetach");
  EXPECT_EQ(calls.back(), "wtxTerminate");
  EXPECT_EQ(polls_before_the_stop(calls_log), 1)
      << "stopped at the first poll once the program ran";
}

std::thread late_writer(const std::string &fifo,
                        std::chrono::milliseconds delay,
                        const std::string &text) {
  using namespace std::chrono_literals;
  return std::thread([=] {
    std::this_thread::sleep_for(delay);
    const auto limit = std::chrono::steady_clock::now() + 20s;
    int writer;
    // A non-blocking open of a FIFO for writing fails while no reader has it open, so this polls
    // every 10 ms instead of blocking in open past the limit.
    while ((writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK)) < 0 &&
           std::chrono::steady_clock::now() < limit)
      std::this_thread::sleep_for(10ms);
    // No reader within the 20 s: the thread ends without writing.
    if (writer < 0)
      return;
    ::fcntl(writer, F_SETFL, 0);
    for (std::size_t at = 0; at < text.size();) {
      const ssize_t n = ::write(writer, text.data() + at, text.size() - at);
      // Partial writes go on from where they stopped; an error or a zero-byte write ends the loop.
      if (n <= 0)
        break;
      at += static_cast<std::size_t>(n);
    }
    ::close(writer);
  });
}

} // namespace runner_test
