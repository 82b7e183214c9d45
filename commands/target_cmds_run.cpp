// Letting the program run, bringing its next event back, and the interrupt
// request that the monitor watches over.
#include <chrono>
#include <cstring>
#include <mutex>
#include <optional>

#include "commands/interrupt_request.h"
#include "commands/monitor.h"
#include "commands/target_cmds.h"
#include "commands/target_cmds_internal.h"
#include "common/target_conversions.h"
#include "target_client/vw_binding.h"

namespace Target_Cmds {

namespace {

// The stop's pc in host order and the instruction word found there, raw.
// False when the instruction cannot be read.
bool complete_stop(Target_Event &event) {
  event.Pc = Target_Conversions::To_Host_Address(
      Vw_Binding::vw_read_register(event.Task_Id, R_IAR));
  uint8_t bytes[4] = {};
  uint32_t length = sizeof bytes;
  const bool read =
      Vw_Binding::vw_read_target_memory(event.Pc, &length, bytes) == 0;
  if (read)
    std::memcpy(&event.Instruction, bytes, sizeof bytes);
  return read;
}

// Completes a stop or exit the client filled: a step's stop is a breakpoint
// stop when no step is in progress; an exit has no pc; a stop gets its pc and
// instruction word. False when the instruction cannot be read.
bool complete_program_event(Target_Event &event) {
  if (event.Kind == EVENT_STEP_DONE && !Stepping)
    event.Kind = EVENT_BREAKPOINT;
  if (event.Kind == EVENT_EXIT) {
    event.Pc = 0;
    event.Instruction = 0;
    return true;
  }
  return complete_stop(event);
}

using Clock = std::chrono::steady_clock;

// The timer thread and the user-interrupt thread may request at once; each
// request is tested and recorded whole before the next.
std::mutex interrupt_requests;

// Lets the program go on by the client call given; an interrupt request
// that comes while the target server takes the call is kept for the first
// wait. The run state becomes RUNNING whatever the call gave; only a call
// that succeeded ends the letting run, so that a request made after a
// refusal is still kept, and dropped when the caller closes the run window.
// With pending given, what the target server holds is looked at first: a
// stop or exit of the program found there comes back in it, nothing is let
// run and nothing changes (the caller closes the window, as after a
// refusal, and a request kept meanwhile goes with it: the program stands).
template <typename Resume>
int32_t Let_Run(bool stepping, std::optional<Target_Event> *pending,
                Resume &&resume) {
  Forget_Answered_Interrupt();
  Interrupt_Request::Letting_Run();
  if (pending) {
    *pending = Take_Pending_Event();
    if (*pending)
      return 0;
  }
  Stepping = stepping;
  const int32_t result = resume();
  Run_State = RUNNING;
  if (result == 0)
    Interrupt_Request::Program_Runs();
  return Status_Of(result);
}

} // namespace

int32_t Go(uint32_t pc, uint32_t /*extra_word*/,
           std::optional<Target_Event> *pending) {
  return Let_Run(false, pending,
                 [pc] { return Vw_Binding::vw_continue(pc, Program_Task_Id); });
}

int32_t Step(uint32_t address, uint32_t /*extra_word*/,
             std::optional<Target_Event> *pending) {
  const int32_t task = Program_Task_Id;
  if (address == Step_Range::High())
    Step_Range::Set(address, address, false);
  else
    Step_Range::Set(address, Step_Range::High(), Step_Range::Step_Over_Calls());
  return Let_Run(true, pending, [address, task] {
    return Vw_Binding::vw_step(address, task);
  });
}

namespace {

// A wait with or without a time at which its caller's turn comes.
int32_t Wait(Target_Event &event, std::optional<Clock::time_point> turn_due) {
  // The turn is looked for only between polls that brought nothing for the
  // caller, by the clock alone: the stream of the program's output is not
  // slowed by any further call.
  const auto turn_has_come = [&turn_due] {
    return turn_due && Clock::now() >= *turn_due;
  };
  for (;;) {
    Target_Event polled{};
    const int32_t task = Program_Task_Id;
    Run_State = RUNNING;
    int32_t result;
    for (;;) {
      result = Vw_Binding::vw_wait_for_event(&polled, task,
                                             &Shared_State.Interrupt_Pending);
      event = polled;
      if (event.Kind != EVENT_NONE)
        break;
      if (Shared_State.Interrupt_Pending) {
        Shared_State.Interrupt_Reason = CONTINUE;
        Control_C_From_User();
        return 0;
      }
      if (turn_has_come())
        return Caller_Turn;
    }
    // Only a stop, an exit or a failure ends the running: a program that
    // asks for console service or changes task never passes through IDLE,
    // where an interrupt request would be dropped.
    if (result != 0) {
      Run_State = IDLE;
      return -1;
    }

    int32_t status = 0;
    if (Is_Console_Request(event.Kind)) {
      event.Pc = 0;
      event.Instruction = 0;
    } else if (event.Kind == EVENT_TASK_CHANGED) {
      Program_Task_Id = event.Task_Id;
      if (turn_has_come()) {
        event.Kind = EVENT_NONE;
        return Caller_Turn;
      }
      continue;
    } else {
      Run_State = IDLE;
      if (!complete_program_event(event))
        status = -1;
    }
    if (Shared_State.Interrupt_Pending) {
      Shared_State.Saved_Event = event;
      Shared_State.Interrupt_Reason = PROCESS_SAVED_EVENT;
      Control_C_From_User();
    }
    return status;
  }
}

} // namespace

int32_t Wait_For_Event(Target_Event &event) {
  return Wait(event, std::nullopt);
}

int32_t Wait_For_Event(Target_Event &event, std::chrono::milliseconds turn) {
  return Wait(event, Clock::now() + turn);
}

void Control_C_From_User() {
  Interrupt_Request::Acted_On();
  Target_Event &stop = Shared_State.Stop_Information;
  // A client that could not reach the target (no connection) fills nothing:
  // the record keeps its host-order pc, which must not be turned again.
  if (Vw_Binding::vw_control_c_from_user(&stop, Program_Task_Id) == 0)
    stop.Pc = Target_Conversions::To_Host_Address(stop.Pc);
  The_Monitor().Stop();
}

std::optional<Target_Event> Take_Pending_Event() {
  Target_Event event{};
  if (Vw_Binding::vw_take_pending_event(&event, Program_Task_Id) != 0)
    return std::nullopt;
  complete_program_event(event);
  return event;
}

void Relay_Pending_Output() { Vw_Binding::vw_drain_target_events(); }

void Interrupt_Target() {
  std::lock_guard<std::mutex> lock(interrupt_requests);
  // Downloading, starting, or between a stop and the continue of a run:
  // recorded for the program, the monitor unarmed.
  if (Interrupt_Request::Keep_Until_Running() || Run_State != RUNNING)
    return;
  if (Shared_State.Interrupt_Pending) {
    // Until it is forgotten as the program is let run again, a request the
    // program was stopped for stays pending: the program stands where its
    // stop was reported, and there is nothing to stop or to wait for.
    if (Interrupt_Request::Awaits_Stop())
      Put_Line("awaiting response from vxWorks");
    return;
  }
  The_Monitor().Start();
  Interrupt_Request::Record_Watched();
}

int32_t Null_Request() { return -1; }

void Stop_Monitor() { The_Monitor().Stop(); }

void Drop_Interrupt() {
  // Under the requests' lock: a request being made meanwhile is either
  // recorded whole before (and dropped here) or finds the program no longer
  // running.
  std::lock_guard<std::mutex> lock(interrupt_requests);
  The_Monitor().Stop();
  Interrupt_Request::Drop();
}

void Forget_Saved_Event() {
  if (Shared_State.Interrupt_Reason == PROCESS_SAVED_EVENT)
    Shared_State.Interrupt_Reason = NO_CONTROL_C;
  Shared_State.Saved_Event = Target_Event{};
}

} // namespace Target_Cmds
