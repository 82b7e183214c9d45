// The fixture of the tests that run the built target_runner against the
// simulated target: a working directory of the test's own, the test build of
// the runner, and what the tests read in the runner's output and in the
// simulated target's call log.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "program_run.h"

namespace runner_test {

// An example program's file, as built.
std::string example(const std::string &name);
// A target program of the tests' own (tests/programs), as built.
std::string test_program(const std::string &name);

class TargetRunner : public ::testing::Test {
protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("target_runner_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    base.program = SHORT_WAIT_RUNNER_PATH;
    base.argument_0 = "target_runner";
    base.directory = dir_.string();
    for (const char *name :
         {"VXTARGET", "SIMTARGET_CONFIG", "AUTOMATIC_TRACE", "TRACE_FILENAME",
          "ORVO_PRODUCT_EXE_WRITE", "ORVO_PRODUCT_EXE_READ"})
      base.environment[name] = std::nullopt;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  Program_Result run(const std::vector<std::string> &arguments) {
    Program_Run r = base;
    r.arguments = arguments;
    return Run_Program(r);
  }

  // A file in the test's working directory; gives its path.
  std::string write_file(const std::string &name, const std::string &text) {
    std::ofstream(dir_ / name, std::ios::binary) << text;
    return (dir_ / name).string();
  }
  std::string read_file(const std::string &name) {
    std::ifstream in(dir_ / name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // Target description directives for the run.
  void describe_target(const std::string &directives) {
    base.environment["SIMTARGET_CONFIG"] =
        write_file("target.desc", directives);
  }
  std::string dir() const { return dir_.string(); }

  Program_Run base;

private:
  std::filesystem::path dir_;
};

// The lines that -v prints as the example program starts.
std::string verbose_start(const std::string &name);

extern const std::string completed;

// The stop report of forever.zef stopped in its loop, as a regular
// expression.
extern const std::string stopped_in_its_loop;

// The whole output, with -v, of a run of forever.zef that an interrupt
// ended, as a regular expression.
extern const std::regex interrupted_forever;

// A call log's lines without the polls for events, whose number depends on
// timing.
std::vector<std::string> calls_without_polls(const std::string &log);

// Each program's download, start, stop and unload, as the calls show them.
std::vector<std::string> program_course(const std::vector<std::string> &calls);

// The polls for events between the program's start (the last continue or
// resume) and the interrupt's stop, in a call log.
long polls_before_the_stop(const std::string &log);

// Opens the FIFO for writing once the delay has passed and a reader has it
// open, writes the text and closes it (with no text: a writer that comes
// and leaves without writing); gives up after 20 s without a reader.
std::thread late_writer(const std::string &fifo,
                        std::chrono::milliseconds delay,
                        const std::string &text);

// The one interrupt of a run that a Ctrl-C or the timeout made while the
// program was not running yet: the program was stopped at the first poll
// once it ran, as a running program is (no "not responding" line), then
// stopped, unloaded and left as any other. A request that was lost until
// some later one would leave the program running for many polls first.
void expect_stopped_once_it_ran(const Program_Result &r,
                                const std::string &calls_log);

} // namespace runner_test
