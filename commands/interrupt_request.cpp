#include "commands/interrupt_request.h"

#include <mutex>

#include "commands/target_cmds.h"
#include "common/shared_state.h"

namespace Target_Cmds {

namespace {

std::mutex record_lock;
// The program has been stopped for the pending request, or none is pending.
bool acted_on = true;
// The monitor was armed for the pending request.
bool watched = false;
// Go or Step is letting the program run, and the target has not yet done so
// (or refused).
bool letting_run = false;
// The runner's: from before a download until the run is over.
bool run_window = false;

// With the lock held.
void drop() {
  Shared_State.Interrupt_Pending = false;
  acted_on = true;
  watched = false;
}

// With the lock held: a request kept for a program that is not running
// (the monitor does not watch it) goes.
void drop_kept() {
  if (!acted_on && !watched)
    drop();
}

void record(bool by_monitor) {
  Shared_State.Interrupt_Pending = true;
  acted_on = false;
  watched = by_monitor;
}

} // namespace

namespace Interrupt_Request {

void Record_Watched() {
  std::lock_guard<std::mutex> lock(record_lock);
  record(true);
}

bool Keep_Until_Running() {
  std::lock_guard<std::mutex> lock(record_lock);
  const Run_State_Kind state = Run_State;
  if (!letting_run && state != LOADING && !(run_window && state == IDLE))
    return false;
  record(false);
  return true;
}

void Acted_On() {
  std::lock_guard<std::mutex> lock(record_lock);
  acted_on = true;
}

bool Awaits_Stop() {
  std::lock_guard<std::mutex> lock(record_lock);
  return Shared_State.Interrupt_Pending && !acted_on;
}

void Letting_Run() {
  std::lock_guard<std::mutex> lock(record_lock);
  letting_run = true;
}

void Program_Runs() {
  std::lock_guard<std::mutex> lock(record_lock);
  letting_run = false;
}

void Give_Up() {
  std::lock_guard<std::mutex> lock(record_lock);
  if (watched)
    drop();
}

void Download_Begins() {
  std::lock_guard<std::mutex> lock(record_lock);
  if (!run_window)
    drop_kept();
}

void Drop_Kept() {
  std::lock_guard<std::mutex> lock(record_lock);
  drop_kept();
}

void Drop() {
  std::lock_guard<std::mutex> lock(record_lock);
  drop();
}

} // namespace Interrupt_Request

void Forget_Answered_Interrupt() {
  std::lock_guard<std::mutex> lock(record_lock);
  if (acted_on)
    Shared_State.Interrupt_Pending = false;
}

void Open_Run_Window() {
  std::lock_guard<std::mutex> lock(record_lock);
  run_window = true;
}

void Close_Run_Window() {
  std::lock_guard<std::mutex> lock(record_lock);
  run_window = false;
  letting_run = false;
  if (!acted_on)
    drop();
}

} // namespace Target_Cmds
