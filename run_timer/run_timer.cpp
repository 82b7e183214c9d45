#include "run_timer/run_timer.h"

#include <memory>

#include "commands/monitor.h"
#include "commands/target_cmds.h"
#include "common/run_options.h"
#include "common/shared_state.h"

namespace Run_Timer {

namespace {

using Clock = std::chrono::steady_clock;

// How often a repetition that is not ready yet asks again.
constexpr std::chrono::milliseconds Readiness_Check{20};

} // namespace

Timer::Timer(std::function<void()> action, std::optional<Repetition> repetition)
    : action_(std::move(action)), repetition_(std::move(repetition)),
      thread_([this] { run(); }) {}

Timer::~Timer() {
  {
    std::lock_guard lock(mutex_);
    ending_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

void Timer::Start(std::chrono::milliseconds period) {
  {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return !acting_; });
    armed_ = true;
    repeating_ = false;
    deadline_ = Clock::now() + period;
  }
  changed_.notify_all();
}

void Timer::Cancel() {
  {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return !acting_; });
    armed_ = false;
    repeating_ = false;
  }
  changed_.notify_all();
}

bool Timer::Armed() {
  std::lock_guard lock(mutex_);
  return armed_;
}

void Timer::run() {
  std::unique_lock lock(mutex_);
  while (!ending_) {
    if (!armed_) {
      changed_.wait(lock);
      continue;
    }
    const auto now = Clock::now();
    if (now < deadline_) {
      changed_.wait_until(lock, deadline_);
      continue;
    }
    if (repeating_ && !repetition_->ready()) {
      deadline_ = now + Readiness_Check;
      continue;
    }
    acting_ = true;
    lock.unlock();
    action_();
    lock.lock();
    acting_ = false;
    if (repetition_) {
      repeating_ = true;
      deadline_ = Clock::now() + repetition_->period();
    } else {
      armed_ = false;
    }
    changed_.notify_all();
  }
}

namespace {

std::unique_ptr<Timer> runner_timer;

// An interrupt of the timeout that the target left unanswered: the monitor
// gives up on it after its wait and clears the pending flag. The timeout
// then interrupts again after a further wait of the same length, and never
// while an interrupt is pending, so it neither meets its own pending
// interrupt ("awaiting response") nor outruns the monitor's give-up.
Repetition unanswered_interrupt() {
  return Repetition{[] {
                      return std::chrono::milliseconds(
                          Target_Cmds::monitor_limit_ms.load());
                    },
                    [] { return !Shared_State.Interrupt_Pending; }};
}

} // namespace

void Create() {
  if (!runner_timer)
    runner_timer =
        std::make_unique<Timer>(Os_Run::Timeout_Action, unanswered_interrupt());
}

void Destroy() { runner_timer.reset(); }

bool Created() { return runner_timer != nullptr; }

} // namespace Run_Timer

namespace Os_Run {

void Start_Timer(int32_t seconds) {
  Run_Timer::Create();
  Run_Timer::runner_timer->Start(std::chrono::seconds(seconds));
}

void Cancel_Timer() {
  if (Run_Timer::runner_timer)
    Run_Timer::runner_timer->Cancel();
}

bool Timer_Armed() {
  return Run_Timer::runner_timer && Run_Timer::runner_timer->Armed();
}

void Timeout_Action() {
  Run_Options.Timed_Out = true;
  Target_Cmds::Interrupt_Target();
}

} // namespace Os_Run
