// target_runner under the faults of the tool interface during a hello run:
// the first N calls of a function fail, or only its k-th. The run must still
// end by itself at once, with status 0 or 1 and something printed, never by
// a signal.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "fault_sweep.h"
#include "tests/runner/program_run.h"

namespace {

using namespace fault_sweep;
using runner_test::Program_Result;
using runner_test::Program_Run;

// The run's own timeout. A hello program ends within milliseconds, so a run
// that needs its timeout was waiting for a program that no longer ran or
// never started: the fault left the runner waiting for nothing.
constexpr const char *Run_Timeout_Seconds = "3";
// The harness kills a run that outlives its timeout by this much.
constexpr std::chrono::seconds Harness_Limit{15};
// What the runner prints when its timeout (or a Ctrl-C, which the harness
// never sends) stopped the program.
constexpr const char *Stopped_Report = "stopped by user interrupt";
constexpr const char *Killed_Note = "[killed after the test's time limit]";
// What the runner says of a download that failed.
constexpr const char *Download_Failed = "error in download\n";
constexpr const char *Greeting = "Hello from the target\n";

class Runner_Faults : public Program_Faults {
protected:
  Run_Check Run(const std::vector<std::string> &description) override {
    Program_Run run;
    run.program = SHORT_WAIT_RUNNER_PATH;
    run.argument_0 = "target_runner";
    run.directory = directory.path().string();
    run.arguments = {"-T", Run_Timeout_Seconds, "-N", "sim",
                     std::string(ORVO_EXAMPLES_DIR) + "/hello.zef"};
    run.limit = Harness_Limit;
    for (const char *name : {"VXTARGET", "AUTOMATIC_TRACE", "TRACE_FILENAME",
                             "ORVO_PRODUCT_EXE_WRITE", "ORVO_PRODUCT_EXE_READ"})
      run.environment[name] = std::nullopt;
    run.environment["SIMTARGET_CONFIG"] =
        Write_File(directory.path() / "target.desc", description);
    const Program_Result r = runner_test::Run_Program(run);

    Run_Check check;
    check.shown = "output:\n" + r.output + "errors:\n" + r.errors;
    check.normal = r.status == 0 && r.output == Greeting && r.errors.empty();
    // Status 0 after a download that went (the greeting may have gone to
    // the target's own console), 1 with the line of one that failed.
    check.download_answered =
        r.status == 0 ||
        (r.status == 1 && r.output.find(Download_Failed) != std::string::npos);
    if (r.errors.find(Killed_Note) != std::string::npos)
      check.problems.push_back("did not end by itself");
    if (r.status != 0 && r.status != 1)
      check.problems.push_back("status " + std::to_string(r.status) +
                               " (-1: ended by a signal)");
    if (r.output.empty() && r.errors.empty())
      check.problems.push_back("nothing printed");
    if (r.output.find(Stopped_Report) != std::string::npos)
      check.problems.push_back("waited for its timeout with nothing running");
    return check;
  }
};

TEST_F(Runner_Faults, ACleanRunCallsOnlyDeclaredFunctions) {
  Expect_Only_Declared_Calls();
}

// The download gives records back while its error trap is armed; a release
// that fails there changes nothing for the run.
TEST_F(Runner_Faults, AFailedReleaseInTheDownloadChangesNothing) {
  Expect_Normal_Run({"fail-call wtxResultFree 1"});
}

TEST_F(Runner_Faults, EveryCallOfTheDownloadAfterAFailedTrapRemovalMayFail) {
  Sweep_Download_After_A_Failed_Trap_Removal();
}

TEST_F(Runner_Faults,
       EveryCallOfTheDownloadAfterAStepCutShortAndAFailedTrapRemovalMayFail) {
  Sweep_Download_After_A_Failed_Trap_Removal({Step_Cut_Short});
}

TEST_P(Runner_Faults, EveryFaultEndsTheRunAtOnceWithAStatusAndAMessage) {
  Sweep_Faults();
}

INSTANTIATE_TEST_SUITE_P(Functions, Runner_Faults,
                         ::testing::ValuesIn(Declared_Functions()),
                         [](const auto &info) { return info.param; });

} // namespace
