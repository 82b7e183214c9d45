// The run timer: its action after an armed period, its repetitions,
// disarming, re-arming, and never holding its caller or the end of its
// thread.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <thread>

#include "common/run_options.h"
#include "run_timer/run_timer.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Waits up to a generous limit for the condition.
template <typename Condition> bool eventually(Condition condition) {
  const auto limit = Clock::now() + 10s;
  while (!condition()) {
    if (Clock::now() > limit)
      return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

TEST(RunTimer, ActsOnceAfterTheArmedPeriod) {
  std::atomic<int> actions{0};
  Run_Timer::Timer timer([&] { ++actions; });
  const auto started = Clock::now();
  timer.Start(50ms);
  EXPECT_TRUE(timer.Armed());
  ASSERT_TRUE(eventually([&] { return actions == 1; }));
  EXPECT_GE(Clock::now() - started, 50ms);
  EXPECT_FALSE(timer.Armed());
  // A Cancel after the action finds the timer idle; a new Start arms anew.
  timer.Cancel();
  timer.Start(10ms);
  ASSERT_TRUE(eventually([&] { return actions == 2; }));
}

TEST(RunTimer, CancelledOrReplacedPeriodsDoNotAct) {
  std::atomic<int> actions{0};
  Run_Timer::Timer timer([&] { ++actions; });
  timer.Start(100ms);
  timer.Cancel();
  EXPECT_FALSE(timer.Armed());
  // A Start over an armed timer replaces its period.
  timer.Start(100ms);
  timer.Start(1h);
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(actions, 0);
  EXPECT_TRUE(timer.Armed());
}

TEST(RunTimer, ArmedTimerDoesNotHoldItsEnd) {
  const auto started = Clock::now();
  {
    Run_Timer::Timer timer([] {});
    timer.Start(std::chrono::seconds(INT32_MAX));
  }
  EXPECT_LT(Clock::now() - started, 2s);
}

TEST(RunTimer, CancelWaitsForAnActionUnderWay) {
  std::atomic<bool> acting{false}, done{false};
  Run_Timer::Timer timer([&] {
    acting = true;
    std::this_thread::sleep_for(200ms);
    done = true;
  });
  timer.Start(1ms);
  ASSERT_TRUE(eventually([&] { return acting.load(); }));
  timer.Cancel();
  EXPECT_TRUE(done);
}

TEST(RunTimer, RepetitionActsAgainWhenReadyUntilCancelled) {
  std::atomic<int> actions{0};
  std::atomic<bool> ready{false};
  Run_Timer::Timer timer(
      [&] { ++actions; },
      Run_Timer::Repetition{[] { return 10ms; }, [&] { return ready.load(); }});
  timer.Start(1ms);
  ASSERT_TRUE(eventually([&] { return actions == 1; }));
  // Not ready: many periods pass without a second action.
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(actions, 1);
  EXPECT_TRUE(timer.Armed());
  ready = true;
  ASSERT_TRUE(eventually([&] { return actions >= 3; }));
  timer.Cancel();
  EXPECT_FALSE(timer.Armed());
  const int taken = actions;
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(actions, taken);
  // A new Start arms anew: first the whole period.
  timer.Start(1h);
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(actions, taken);
}

TEST(RunTimer, RunnerTimerTakesEveryPositiveTimeout) {
  Run_Options.Timed_Out = false;
  Run_Timer::Create();
  Os_Run::Start_Timer(214749);
  Os_Run::Cancel_Timer();
  Os_Run::Start_Timer(INT32_MAX);
  Os_Run::Cancel_Timer();
  Os_Run::Start_Timer(INT32_MAX);
  Run_Timer::Destroy();
  EXPECT_FALSE(Run_Options.Timed_Out);
  // A Cancel with no timer is no harm.
  Os_Run::Cancel_Timer();
}

} // namespace
