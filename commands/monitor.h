// The interrupt monitor: a thread that, once armed by an interrupt request,
// waits a limited time for the program to stop and reports a target that
// did not.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace Target_Cmds {

// How long an armed monitor waits for the stop: 5000 ms in the programs;
// tests may shorten it before the monitor is armed.
extern std::atomic<int> monitor_limit_ms;

class Monitor {
public:
  Monitor();
  ~Monitor();
  Monitor(const Monitor &) = delete;
  Monitor &operator=(const Monitor &) = delete;

  // Arms the monitor; its limit counts from here. Waits while it is armed
  // by an earlier request (at most until that one's limit runs out and its
  // report is printed); returns at once, doing nothing, once the monitor is
  // shutting down.
  void Start();
  // Disarms an armed monitor. A monitor that is idle is left as it is: the
  // caller never waits.
  void Stop();
  bool Armed() const;

private:
  void run();

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  bool armed_ = false;
  // The report of an arming that ran out is being printed.
  bool reporting_ = false;
  bool ending_ = false;
  // Counts the accepted Starts, so that the thread tells a new arming from
  // the one it is timing.
  unsigned long armings_ = 0;
  std::chrono::steady_clock::time_point deadline_;
  std::thread thread_;
};

// The layer's monitor, created by Start_Up.
Monitor &The_Monitor();
void Start_Monitor_Thread();

} // namespace Target_Cmds
