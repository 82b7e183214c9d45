// zentha under the faults of the tool interface during a debugging session
// (load hello, start it, let it go to its end, kill it): the first N calls
// of a function fail, or only its k-th. Every request must be answered and
// the session must end with zentha exiting 0 or 1, never by a signal, within
// a limit.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "daemon/debug_messages.h"
#include "fault_sweep.h"
#include "tests/daemon/debugger_peer.h"

namespace {

using namespace fault_sweep;
using namespace Debug_Messages;
using namespace peer_test;

// How long a reply may take: the download pauses 50 ms, and the hello
// program ends within milliseconds of DMSG_DO_GO.
constexpr std::chrono::milliseconds Reply_Limit = 5s;
constexpr std::chrono::milliseconds Exit_Limit = 5s;

constexpr uint8_t Status_OK = 0;
// The stop report's reason word, and the reason of a program's exit.
constexpr std::size_t Stop_Reason = 12;
constexpr int32_t Program_Exited = 4;

// What a session came to.
struct Session_Outcome {
  // What went wrong, one line each; empty for a session that went well.
  std::vector<std::string> problems;
  bool load_answered = false;
  std::optional<Debug_Message> stop_report;
  std::optional<int> exit_status;
  std::string output;
};

// One session through a debugger of our own. A debugger gives up (kills)
// after a refused load or start; a daemon that ends by itself ends the
// session early.
class Session {
public:
  explicit Session(const Launch &launch) : peer_(launch) {}

  Session_Outcome Run() {
    if (Await(DMSG_HI_MOM)) {
      const std::optional<Debug_Message> loaded = Ask(
          Request(DMSG_LOAD_MEM, 4, Example("hello.zef")), DMSG_LOAD_MEM_ACK);
      outcome_.load_answered = loaded.has_value();
      if (Granted(loaded) &&
          Granted(Ask(Request(DMSG_PROCESS_START, 4, "__start"),
                      DMSG_PROCESS_START_ACK)))
        outcome_.stop_report = Ask(Request(DMSG_DO_GO), DMSG_SIGNAL);
    }
    if (!ended_)
      Send(Request(DMSG_KILL_PRCS));
    outcome_.exit_status = peer_.Wait_Exit(Exit_Limit);
    if (!outcome_.exit_status)
      outcome_.problems.push_back("did not end within the limit");
    else if (*outcome_.exit_status != 0 && *outcome_.exit_status != 1)
      outcome_.problems.push_back("ended with status " +
                                  std::to_string(*outcome_.exit_status) +
                                  " (128 + N: by signal N)");
    outcome_.output =
        "output:\n" + peer_.Output() + "errors:\n" + peer_.Errors();
    return outcome_;
  }

private:
  void Send(const Debug_Message &request) {
    try {
      peer_.Send(request);
    } catch (const std::runtime_error &) {
      ended_ = true;
    }
  }

  // The next block of that kind; blocks of other kinds before it are passed
  // over. None when zentha ended first or the limit passed.
  std::optional<Debug_Message> Await(int32_t tag) {
    const auto deadline = std::chrono::steady_clock::now() + Reply_Limit;
    while (!ended_) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      std::optional<Debug_Message> block;
      if (left.count() > 0)
        block = peer_.Receive(left);
      if (block && block->Tag() == tag)
        return block;
      if (block)
        continue;
      if (peer_.Replies_End(0ms))
        ended_ = true;
      else
        outcome_.problems.push_back(
            "no " + std::string(Kind_Image(tag)) + " within " +
            std::to_string(Reply_Limit.count()) + " ms");
      return std::nullopt;
    }
    return std::nullopt;
  }

  std::optional<Debug_Message> Ask(const Debug_Message &request,
                                   int32_t reply_tag) {
    Send(request);
    return Await(reply_tag);
  }

  static bool Granted(const std::optional<Debug_Message> &reply) {
    return reply && reply->Get(Byte_Field{static_cast<std::size_t>(
                        Status_Offset(reply->Tag()))}) == Status_OK;
  }

  Debugger_Peer peer_;
  Session_Outcome outcome_;
  bool ended_ = false;
};

class Zentha_Faults : public Program_Faults {
protected:
  static void SetUpTestSuite() {
    // A daemon that ended leaves a broken pipe, not the test's end.
    ::signal(SIGPIPE, SIG_IGN);
  }

  Run_Check Run(const std::vector<std::string> &description) override {
    Launch launch{.Arguments = {},
                  .Environment = {{"VXTARGET", "sim"}},
                  .Directory = directory.path().string(),
                  .Program = ZENTHA_FOR_TESTS_PATH};
    launch.Environment["SIMTARGET_CONFIG"] =
        Write_File(directory.path() / "target.desc", description);
    const Session_Outcome outcome = Session(launch).Run();
    Run_Check check;
    check.problems = outcome.problems;
    check.shown = outcome.output;
    check.download_answered = outcome.load_answered;
    // Every request answered, the program's exit reported, zentha ended 0.
    check.normal =
        outcome.problems.empty() && outcome.exit_status == 0 &&
        outcome.stop_report &&
        outcome.stop_report->Get(Word_Field{Stop_Reason}) == Program_Exited;
    return check;
  }
};

TEST_F(Zentha_Faults, ACleanSessionCallsOnlyDeclaredFunctions) {
  Expect_Only_Declared_Calls();
}

// DMSG_LOAD_MEM downloads; a release that fails while the download's error
// trap is armed changes nothing for the session.
TEST_F(Zentha_Faults, AFailedReleaseInTheDownloadChangesNothing) {
  Expect_Normal_Run({"fail-call wtxResultFree 1"});
}

TEST_F(Zentha_Faults, EveryCallOfTheDownloadAfterAFailedTrapRemovalMayFail) {
  Sweep_Download_After_A_Failed_Trap_Removal();
}

TEST_F(Zentha_Faults,
       EveryCallOfTheDownloadAfterAStepCutShortAndAFailedTrapRemovalMayFail) {
  Sweep_Download_After_A_Failed_Trap_Removal({Step_Cut_Short});
}

TEST_P(Zentha_Faults, EveryFaultLeavesASessionThatEnds) { Sweep_Faults(); }

INSTANTIATE_TEST_SUITE_P(Functions, Zentha_Faults,
                         ::testing::ValuesIn(Declared_Functions()),
                         [](const auto &info) { return info.param; });

} // namespace
