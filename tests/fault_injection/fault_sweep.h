// The fault-injection sweep: the tool-interface functions, how often a clean
// run of a program calls each, the faults injected into them through the
// simulated target's description, and the ground every program's sweep
// stands on.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "tests/support/scoped_work_directory.h"

namespace fault_sweep {

// The functions that wtx/wtx.h declares, in the order it declares them,
// without wtxErrExceptionFunc (the error handler the library hands to its
// callers, not a call of the target server).
std::vector<std::string> Declared_Functions();

// The functions counted that wtx/wtx.h does not declare.
std::vector<std::string>
Undeclared_Functions(const std::map<std::string, int> &counts);

// The description line that copies the call log of the simulated target
// server to the file.
std::string Call_Log_Directive(const std::string &file);

// How many calls of each function the call log file holds.
std::map<std::string, int> Call_Counts(const std::string &log_file);

// Writes the lines to a file; gives its path.
std::string Write_File(const std::string &path,
                       const std::vector<std::string> &lines);

// How one run of a program went.
struct Run_Check {
  // What must never happen, one line each; empty when nothing of it did.
  std::vector<std::string> problems;
  // Whether the run went as it goes without a fault.
  bool normal = false;
  // What the program printed, for the report of a failure.
  std::string shown;
  // Whether the program's (first) download was answered: the program
  // loaded, or its download refused with a line that says so.
  bool download_answered = false;
};

// The calls that a run's first download makes after it took its error trap
// away, up to its load and the release of the load's result: for each, the
// description line that fails that call alone ("fail-call F 1 after K",
// counting calls from the first attach, when the description is applied).
std::vector<std::string>
Faults_After_The_Trap_Removal(const std::string &log_file);

// The fault that makes the download's error trap cut its working-directory
// step short: the step's first call, the copy of the host's path into
// target memory, fails.
inline const std::string Step_Cut_Short = "fail-call wtxMemAlloc 1";

// A program swept over the functions of the tool interface, one function a
// test, in a working directory of the test's own.
class Program_Faults : public ::testing::TestWithParam<std::string> {
protected:
  // One run of the program, the target described by the lines given.
  virtual Run_Check Run(const std::vector<std::string> &description) = 0;

  // The call log file of a run under the description, which must be
  // normal.
  std::string Run_Log(const std::vector<std::string> &description);
  // The call log file of a clean run, which must be normal.
  std::string Clean_Run_Log();
  // How often a clean run calls each function; the run must be normal.
  std::map<std::string, int> Clean_Run_Counts();
  // A clean run must call functions of the tool interface, and only those
  // that wtx/wtx.h declares.
  void Expect_Only_Declared_Calls();
  // The run under the description must be normal.
  void Expect_Normal_Run(const std::vector<std::string> &description);
  // One run under the fault (a description line): none of the problems may
  // happen. Gives how many calls of the test's function the run made.
  int Calls_Under_Fault(const std::string &fault);
  // The faults of the test's function, each in a run of its own: the first
  // N of the calls that a clean run makes fail (N from 1 up), and only the
  // k-th of them (k from 2 up). Skips a function that a clean run does not
  // call.
  void Sweep_Faults();
  // The removal of the download's error trap fails, after the faults given
  // (none, or one that has the trap cut its step short), and with it each
  // later call of the download in turn, each in a run of its own: none of
  // the problems may happen, and the download must be answered.
  void Sweep_Download_After_A_Failed_Trap_Removal(
      const std::vector<std::string> &before = {});

  test_support::Scoped_Work_Directory directory;
};

} // namespace fault_sweep
