// Creating, running and ending the simulated target's tasks, and running a
// target routine to its return for a direct call.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace simtarget {

struct Sim_Target;
struct Task;

// Instructions per wtxEventGet, and per task turn within it.
constexpr uint32_t Instructions_Per_Poll = 2000;
constexpr uint32_t Instructions_Per_Turn = 50;
// A direct call of module code that runs longer than this fails.
constexpr uint32_t Direct_Call_Limit = 100000;
constexpr uint32_t Maximum_Task_Arguments = 10;

struct Task_Request {
  std::string name;
  uint32_t priority = 100;
  uint32_t options = 0;
  uint32_t stack_size = 0; // 0: the default size
  uint32_t entry = 0;
  std::vector<uint32_t> args; // at most 10, into r3 to r12
  bool start_suspended = true;
};

// Gives the new task's id; throws Sim_Error when it cannot be made.
uint32_t create_task(Sim_Target &target, const Task_Request &request);

bool task_can_run(const Sim_Target &target, const Task &task);
bool any_task_can_run(const Sim_Target &target);

// Runs the program tasks round robin for at most budget instructions, until
// an event is pending or no task can run. Gives the count executed.
uint32_t run_tasks(Sim_Target &target, uint32_t budget);

// Removes the tasks that ended, posting CTX_EXIT for those whose exit was
// asked to be reported, and gives back their stacks.
void reap_ended_tasks(Sim_Target &target);

// Runs the routine at entry with the arguments in r3 and on, in a scratch
// context, to its return; gives its r3. Throws Sim_Error when it cannot
// complete (exception, waits for input, runs too long).
uint32_t run_routine(Sim_Target &target, uint32_t entry,
                     const std::vector<uint32_t> &args);

// The run-time services: hold or release every program task, or end them.
void hold_program_tasks(Sim_Target &target, bool hold);
void end_program_tasks(Sim_Target &target);

} // namespace simtarget
