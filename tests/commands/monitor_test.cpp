// The interrupt monitor on its own: its limit, and entry calls that must
// never leave their caller waiting for ever.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include "commands/monitor.h"
#include "layer_state.h"

namespace {

using command_test::printed_by;
using namespace std::chrono_literals;

const std::string Not_Responding = "VxWorks is not responding to interrupt\n";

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

TEST_F(Monitor_Test, NoStopIsReportedOnceAndClearsTheRequest) {
  Target_Cmds::Monitor monitor;
  Shared_State.Interrupt_Pending = true;
  const std::string printed = printed_by([&] {
    monitor.Start();
    EXPECT_TRUE(becomes_idle(monitor));
    std::this_thread::sleep_for(300ms);
  });
  EXPECT_EQ(Not_Responding, printed);
  EXPECT_FALSE(Shared_State.Interrupt_Pending);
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

} // namespace
