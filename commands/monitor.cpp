#include "commands/monitor.h"

#include "commands/interrupt_request.h"
#include "commands/target_cmds_internal.h"

namespace Target_Cmds {

std::atomic<int> monitor_limit_ms{5000};

Monitor::Monitor() : thread_([this] { run(); }) {}

Monitor::~Monitor() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ending_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

void Monitor::Start() {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [this] { return (!armed_ && !reporting_) || ending_; });
  if (ending_)
    return;
  armed_ = true;
  ++armings_;
  deadline_ = std::chrono::steady_clock::now() +
              std::chrono::milliseconds(monitor_limit_ms.load());
  changed_.notify_all();
}

void Monitor::Stop() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!armed_)
    return;
  armed_ = false;
  changed_.notify_all();
}

bool Monitor::Armed() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return armed_;
}

void Monitor::run() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return armed_ || ending_; });
    if (ending_)
      return;
    const unsigned long arming = armings_;
    const auto deadline = deadline_;
    if (changed_.wait_until(lock, deadline, [this, arming] {
          return !armed_ || ending_ || armings_ != arming;
        }))
      continue;
    // Still armed: the request is given up before the monitor can be armed
    // again, so that it never clears a newer request's flag. The line is
    // printed without the lock, so that a stalled standard output never holds
    // up a Stop; a Start waits until the line is out.
    Interrupt_Request::Give_Up();
    armed_ = false;
    reporting_ = true;
    lock.unlock();
    Put_Line("VxWorks is not responding to interrupt");
    lock.lock();
    reporting_ = false;
    changed_.notify_all();
  }
}

namespace {
// Lives as long as the process: the interrupt thread and the runner's timer
// may call it until the very end.
Monitor *the_monitor = nullptr;
std::once_flag monitor_created;
} // namespace

void Start_Monitor_Thread() {
  std::call_once(monitor_created, [] { the_monitor = new Monitor; });
}

Monitor &The_Monitor() {
  Start_Monitor_Thread();
  return *the_monitor;
}

} // namespace Target_Cmds
