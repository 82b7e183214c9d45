// The pseudo-processor: executes one instruction of a task.
#pragma once

#include <cstdint>

namespace simtarget {

struct Sim_Target;
struct Task;

enum class Step_Result {
  Executed,      // the instruction ran; the task may go on
  Yielded,       // the instruction ran and ended the task's turn
  Waiting,       // a read found no input; the task waits at the same pc
  Stopped,       // a breakpoint, a step or a data breakpoint stopped it
  Faulted,       // a processor exception suspended it
  Ended,         // the task ended (task.ended, task.exit_code)
  Call_Returned, // a direct call's routine returned (scratch tasks)
};

// Runs the instruction at the task's pc. Breakpoints are honoured unless
// ignore_breakpoints is set (direct calls run through them).
Step_Result execute_instruction(Sim_Target &target, Task &task,
                                bool ignore_breakpoints);

} // namespace simtarget
