// The run timer: a thread of its own that interrupts a program running
// longer than its timeout. The main flow arms it before a run and every way
// out of a run disarms it; the thread never holds the next Start or the end
// of the process. Both programs create it at start-up; only target_runner
// arms it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

namespace Run_Timer {

// What a timer does after its action, when it has one: it takes the action
// again after each further period, and at each turn waits first until
// `ready` says so. Both are asked on the timer's thread with its lock held,
// so neither may call the timer.
struct Repetition {
  std::function<std::chrono::milliseconds()> period;
  std::function<bool()> ready;
};

// Takes its action when an armed period has elapsed: once, or, with a
// repetition, again and again until the next Start or Cancel. Start and
// Cancel return as soon as the thread takes them; they wait only while the
// action is running, which is the one thing the thread does besides
// waiting.
class Timer {
public:
  explicit Timer(std::function<void()> action,
                 std::optional<Repetition> repetition = std::nullopt);
  // Ends the thread at once unless its action is running.
  ~Timer();
  Timer(const Timer &) = delete;
  Timer &operator=(const Timer &) = delete;

  // Arms the timer; the period counts from this call. A timer already
  // armed (or repeating) is armed anew.
  void Start(std::chrono::milliseconds period);
  // Disarms the timer, repetitions included; no effect when it is idle.
  void Cancel();
  // Whether the timer is to act again: armed, or repeating.
  bool Armed();

private:
  void run();

  std::function<void()> action_;
  std::optional<Repetition> repetition_;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool armed_ = false;
  bool repeating_ = false;
  bool acting_ = false;
  bool ending_ = false;
  std::chrono::steady_clock::time_point deadline_;
  std::thread thread_;
};

// The process's run timer, whose action is Os_Run::Timeout_Action: made
// idle at start-up (or by the first use), ended at program end.
void Create();
void Destroy();
// Whether the process's run timer has been made (and not ended).
bool Created();

} // namespace Run_Timer

namespace Os_Run {

// Arms the run's timeout. Any positive number of seconds is accepted. When
// the interrupt of an expired timeout goes unanswered (the monitor gives up
// on it), the run is interrupted again after each further period of the
// monitor's wait, until the run ends and disarms the timer.
void Start_Timer(int32_t seconds);
void Cancel_Timer();
// Whether the run timer is armed.
bool Timer_Armed();
// Marks the run as timed out, then interrupts it as a Ctrl-C does.
void Timeout_Action();

} // namespace Os_Run
