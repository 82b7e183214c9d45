/*
 * Runs a one-shot timeout on its own thread: Start sets a deadline and arms it, Cancel disarms it,
 * and when the deadline passes the thread disarms and calls the action with the lock released. The
 * runner keeps one such timer, made by the first Start_Timer; its action sets Timed_Out and
 * interrupts the target.
 */
#include "runner/run_timer.h"

#include <memory>

#include "commands/target_cmds.h"
#include "common/run_options.h"

namespace Run_Timer {

Timer::Timer(std::function<void()> action)
    : action_(std::move(action)), thread_([this] { run(); }) {}

Timer::~Timer() {
  {
    std::lock_guard lock(mutex_);
    // Set under the lock so the thread cannot miss the wake-up between testing ending_ and
    // starting to wait.
    ending_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

void Timer::Start(std::chrono::milliseconds period) {
  {
    std::unique_lock lock(mutex_);
    // Waits for an action under way to end, so a new deadline is never set while the action runs.
    changed_.wait(lock, [this] { return !acting_; });
    armed_ = true;
    deadline_ = std::chrono::steady_clock::now() + period;
  }
  changed_.notify_all();
}

void Timer::Cancel() {
  {
    std::unique_lock lock(mutex_);
    // Once Cancel returns, no action is running and none will run until the next Start.
    changed_.wait(lock, [this] { return !acting_; });
    armed_ = false;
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
    } else if (std::chrono::steady_clock::now() < deadline_) {
      changed_.wait_until(lock, deadline_);
    } else {
      // Disarmed before the call, so one Start gives at most one action; the lock is released so
      // Armed is not blocked while the action runs.
      armed_ = false;
      acting_ = true;
      lock.unlock();
      action_();
      lock.lock();
      acting_ = false;
      changed_.notify_all();
    }
  }
}

namespace {
std::unique_ptr<Timer> runner_timer;
} // namespace

void Create() {
  if (!runner_timer)
    runner_timer = std::make_unique<Timer>(Os_Run::Timeout_Action);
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
  // With no timer made yet, nothing is armed and there is nothing to cancel.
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
