// The interrupt monitor on its own: its limit, and entry calls that must
// never leave their caller waiting for ever.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "child_process.h"
#include "commands/interrupt_request.h"
#include "commands/monitor.h"
#include "layer_state.h"

namespace {

using command_test::in_child;
using command_test::printed_by;
using namespace std::chrono_literals;

const std::string Not_Responding = "VxWorks is not responding to interrupt\n";

// Makes standard output a pipe that holds all it can take, so that a write
// to it waits until someone reads; gives the reading end (-1 when no pipe
// could be made) and how many bytes the pipe holds. For a child process.
int stall_standard_output(std::size_t &held) {
  int ends[2];
  if (::pipe(ends) != 0)
    return -1;
  ::fcntl(ends[1], F_SETFL, O_NONBLOCK);
  held = 0;
  for (const std::size_t size : {std::size_t{4096}, std::size_t{1}}) {
    const std::string block(size, 'x');
    ssize_t written;
    while ((written = ::write(ends[1], block.data(), size)) > 0)
      held += static_cast<std::size_t>(written);
  }
  ::fcntl(ends[1], F_SETFL, 0);
  ::dup2(ends[1], STDOUT_FILENO);
  ::close(ends[1]);
  return ends[0];
}

class Monitor_Test : public ::testing::Test {
protected:
  void SetUp() override {
    command_test::reset_shared_state();
    Target_Cmds::monitor_limit_ms = 100;
  }
  void TearDown() override {
    Target_Cmds::monitor_limit_ms = 5000;
    command_test::reset_shared_state();
  }

  // Waits (at most 5 s) until the monitor is idle.
  static bool becomes_idle(const Target_Cmds::Monitor &monitor) {
    for (int i = 0; i < 500 && monitor.Armed(); ++i)
      std::this_thread::sleep_for(10ms);
    return !monitor.Armed();
  }
};

TEST_F(Monitor_Test, AStopInTimePrintsNothing) {
  Target_Cmds::Monitor monitor;
  Shared_State.Interrupt_Pending = true;
  const std::string printed = printed_by([&] {
    monitor.Start();
    EXPECT_TRUE(monitor.Armed());
    monitor.Stop();
    EXPECT_FALSE(monitor.Armed());
    std::this_thread::sleep_for(300ms);
  });
  EXPECT_EQ("", printed);
  EXPECT_TRUE(Shared_State.Interrupt_Pending);
}

// The monitor gives up on the request it was armed for; a request kept
// since then, while the program was not running, is not its to clear.
TEST_F(Monitor_Test, NoStopIsReportedOnceAndClearsTheRequest) {
  for (const bool kept_since : {false, true}) {
    SCOPED_TRACE(kept_since);
    command_test::reset_shared_state();
    Target_Cmds::Monitor monitor;
    const std::string printed = printed_by([&] {
      monitor.Start();
      Target_Cmds::Interrupt_Request::Record_Watched();
      if (kept_since) {
        Target_Cmds::Open_Run_Window();
        EXPECT_TRUE(Target_Cmds::Interrupt_Request::Keep_Until_Running());
      }
      EXPECT_TRUE(becomes_idle(monitor));
      std::this_thread::sleep_for(300ms);
    });
    EXPECT_EQ(Not_Responding, printed);
    EXPECT_EQ(kept_since, Shared_State.Interrupt_Pending.load());
  }
}

TEST_F(Monitor_Test, AStopWhileIdleReturnsAtOnce) {
  Target_Cmds::Monitor monitor;
  monitor.Stop();
  printed_by([&] {
    monitor.Start();
    EXPECT_TRUE(becomes_idle(monitor)); // the limit ran out
  });
  monitor.Stop();
  EXPECT_FALSE(monitor.Armed());
}

TEST_F(Monitor_Test, AStartWhileArmedWaitsForTheEarlierLimit) {
  Target_Cmds::Monitor monitor;
  const std::string printed = printed_by([&] {
    monitor.Start();
    monitor.Start(); // accepted once the first request's limit ran out
    EXPECT_TRUE(monitor.Armed());
    monitor.Stop();
  });
  EXPECT_EQ(Not_Responding, printed);
}

TEST_F(Monitor_Test, AStartWhileArmedIsTakenAtTheStop) {
  Target_Cmds::monitor_limit_ms = 5000;
  Target_Cmds::Monitor monitor;
  monitor.Start();
  std::thread second([&] { monitor.Start(); });
  std::this_thread::sleep_for(50ms);
  monitor.Stop();
  second.join();
  EXPECT_TRUE(monitor.Armed());
  monitor.Stop();
}

// The limit counts from each Start, also from one that comes right after
// the Stop of an earlier arming.
TEST_F(Monitor_Test, EachArmingGetsTheWholeLimit) {
  Target_Cmds::monitor_limit_ms = 1000;
  Target_Cmds::Monitor monitor;
  monitor.Start();
  std::this_thread::sleep_for(700ms);
  monitor.Stop();
  monitor.Start();
  const auto accepted = std::chrono::steady_clock::now();
  std::this_thread::sleep_until(accepted + 500ms);
  EXPECT_TRUE(monitor.Armed());
  monitor.Stop();
}

// The report goes out after the monitor has let go of its lock: a standard
// output that takes nothing does not hold up the main thread's Stop.
TEST_F(Monitor_Test, AStalledStandardOutputDoesNotHoldUpAStop) {
  EXPECT_EQ(in_child([]() -> std::string {
              std::size_t held = 0;
              if (stall_standard_output(held) < 0)
                return "pipe failed";
              // Never ended: its thread stays in the write of its report.
              auto *monitor = new Target_Cmds::Monitor;
              monitor->Start();
              std::this_thread::sleep_for(400ms);
              std::atomic<bool> returned{false};
              std::thread main_thread([&] {
                monitor->Stop();
                returned = !monitor->Armed();
              });
              for (int i = 0; i < 200 && !returned; ++i)
                std::this_thread::sleep_for(10ms);
              if (!returned) {
                main_thread.detach();
                return "Stop waited for standard output";
              }
              main_thread.join();
              return "";
            }),
            "");
}

// A Start that comes while the report of a limit that ran out is still being
// written waits until the line is out, and its own limit counts from then.
// Standard output takes nothing until the test reads it, for longer than a
// limit.
TEST_F(Monitor_Test, AStartWaitsForTheReportAndCountsItsLimitFromThen) {
  EXPECT_EQ(in_child([]() -> std::string {
              Target_Cmds::monitor_limit_ms = 1000;
              std::size_t held = 0;
              const int output = stall_standard_output(held);
              if (output < 0)
                return "pipe failed";
              // Never ended: its thread may stay in the write of a report.
              auto *monitor = new Target_Cmds::Monitor;
              monitor->Start();
              if (!becomes_idle(*monitor))
                return "the first limit did not run out";
              std::atomic<bool> accepted{false};
              std::thread second([&] {
                monitor->Start();
                accepted = true;
              });
              std::this_thread::sleep_for(1500ms);
              if (accepted) {
                second.join();
                return "a Start was accepted while the report waited";
              }
              std::string out;
              char buffer[4096];
              while (out.size() < held + Not_Responding.size()) {
                const ssize_t got = ::read(output, buffer, sizeof buffer);
                if (got <= 0)
                  return "the report never came";
                out.append(buffer, static_cast<std::size_t>(got));
              }
              second.join();
              if (out.substr(held) != Not_Responding)
                return "after the held bytes: " + out.substr(held);
              std::this_thread::sleep_for(500ms);
              if (!monitor->Armed())
                return "the new limit counted from before the report was out";
              monitor->Stop();
              return "";
            }),
            "");
}

} // namespace
