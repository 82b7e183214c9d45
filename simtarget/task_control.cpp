/*
 * Builds tasks on the Sim_Target and drives them with execute_instruction. create_task allocates
 * and fills a stack, and prepare sets the registers so that the entry returns to an exit stub.
 * run_tasks shares the CPU round robin, and reap_ended_tasks removes finished tasks, posting exit
 * events and releasing their stacks. run_routine runs one call in a scratch task kept outside the
 * task map.
 */
#include "simtarget/task_control.h"

#include "simtarget/memory_map.h"
#include "simtarget/native_routines.h"
#include "simtarget/pseudo_cpu.h"
#include "simtarget/sim_error.h"
#include "simtarget/sim_target.h"
#include "simtarget/text_format.h"

namespace simtarget {
namespace {

constexpr uint32_t Initial_Msr = 0x0000B032u;
constexpr uint32_t Maximum_Stack_Size = 1u << 20;
constexpr uint8_t Stack_Fill_Byte = 0xEE;

// Sets up registers and stack: arguments in r3 and on, the return address
// of the entry (where the task or the call ends) pushed, r1 the stack top.
void prepare(Sim_Target &t, Task &task, uint32_t stack_block,
             uint32_t stack_size, uint32_t entry,
             const std::vector<uint32_t> &args, uint32_t return_to) {
  task.stack_block = stack_block;
  // The top is rounded down to 8 bytes and the return address stored just below it. A block at
  // 0x2000 of 0x1000 bytes gives top 0x3000, the word at 0x2FFC, and r1 = 0x2FFC.
  uint32_t top = (stack_block + stack_size) & ~7u;
  t.memory.poke_word(top - 4, return_to);
  task.regs = Registers{};
  task.regs.gpr[1] = top - 4;
  for (size_t i = 0; i < args.size(); ++i)
    task.regs.gpr[3 + i] = args[i];
  task.regs.pc = entry;
  task.regs.lr = return_to;
  task.regs.msr = Initial_Msr;
}

} // namespace

uint32_t create_task(Sim_Target &t, const Task_Request &request) {
  if (request.args.size() > Maximum_Task_Arguments)
    throw Sim_Error(WTX_ERR_INVALID_ARGUMENT,
                    "a task takes at most 10 argument words, " +
                        std::to_string(request.args.size()) + " given");
  uint32_t stack_size =
      request.stack_size ? request.stack_size : memory_map::Default_Stack_Size;
  // The default size applies only when the request gives 0; the range check then applies to either
  // size.
  if (stack_size < 64 || stack_size > Maximum_Stack_Size)
    throw Sim_Error(WTX_ERR_INVALID_ARGUMENT,
                    "stack size " + std::to_string(stack_size) +
                        " outside 64 to 1048576 bytes");
  uint32_t stack = t.memory.allocate(stack_size, 16);
  if (stack == 0)
    throw Sim_Error(WTX_ERR_NO_MEMORY, "no target memory for a stack of " +
                                           std::to_string(stack_size) +
                                           " bytes");
  // A fresh stack holds the fill byte, so that a stack check can see how
  // deep the task has gone.
  const std::vector<uint8_t> fill(stack_size, Stack_Fill_Byte);
  t.memory.poke(stack, fill.data(), stack_size);
  Task task;
  task.id = t.new_task_id();
  task.name = request.name;
  task.priority = request.priority;
  task.options = request.options;
  task.suspended = request.start_suspended;
  // The exit-report flag copies the target's setting at creation, so a later change does not
  // affect existing tasks.
  task.notify_exit = t.notify_all_exits;
  prepare(t, task, stack, stack_size, request.entry, request.args,
          memory_map::Exit_Stub);
  uint32_t id = task.id;
  t.tasks.emplace(id, std::move(task));
  return id;
}

bool task_can_run(const Sim_Target &t, const Task &task) {
  if (task.ended || task.suspended || task.stopped || task.held)
    return false;
  if (task.waiting_channel) {
    auto it = t.channels.find(*task.waiting_channel);
    // A task waiting on a channel runs only once that channel exists and has input queued.
    return it != t.channels.end() && !it->second.input.empty();
  }
  return true;
}

bool any_task_can_run(const Sim_Target &t) {
  for (const auto &[id, task] : t.tasks)
    if (task_can_run(t, task))
      return true;
  return false;
}

void reap_ended_tasks(Sim_Target &t) {
  for (auto it = t.tasks.begin(); it != t.tasks.end();) {
    if (!it->second.ended) {
      ++it;
      continue;
    }
    if (it->second.notify_exit)
      t.post_event("CTX_EXIT 3 " + hex(it->first) + " " +
                   hex(it->second.exit_code));
    t.memory.release(it->second.stack_block);
    it = t.tasks.erase(it);
  }
}

uint32_t run_tasks(Sim_Target &t, uint32_t budget) {
  uint32_t executed = 0;
  size_t events_before = t.events.size();
  // Any event posted during the run ends it, so the poller sees the event before more instructions
  // execute.
  while (executed < budget && t.events.size() == events_before) {
    // The next task after the one that ran last, in id order, that can run.
    auto it = t.tasks.upper_bound(t.last_scheduled);
    Task *chosen = nullptr;
    // Trying at most tasks.size() positions from just past the last scheduled id, wrapping to the
    // start, checks each task once.
    for (size_t n = 0; n < t.tasks.size(); ++n, ++it) {
      if (it == t.tasks.end())
        it = t.tasks.begin();
      if (task_can_run(t, it->second)) {
        chosen = &it->second;
        break;
      }
    }
    if (!chosen)
      break;
    t.last_scheduled = chosen->id;
    for (uint32_t turn = 0; turn < Instructions_Per_Turn && executed < budget;
         ++turn) {
      Step_Result r = execute_instruction(t, *chosen, false);
      // A Waiting step is not counted as executed; any other result that is not Executed is
      // counted and ends the turn.
      if (r == Step_Result::Waiting)
        break;
      ++executed;
      if (r != Step_Result::Executed)
        break;
      if (t.events.size() != events_before)
        break;
    }
    reap_ended_tasks(t);
  }
  return executed;
}

uint32_t run_routine(Sim_Target &t, uint32_t entry,
                     const std::vector<uint32_t> &args) {
  uint32_t stack = t.memory.allocate(memory_map::Scratch_Stack_Size, 16);
  if (stack == 0)
    throw Sim_Error(WTX_ERR_NO_MEMORY, "no target memory for the call's stack");
  Task scratch;
  scratch.id = t.new_task_id();
  scratch.name = "directCall";
  scratch.scratch = true;
  prepare(t, scratch, stack, memory_map::Scratch_Stack_Size, entry, args,
          memory_map::Call_Return_Stub);
  // The call's stack and its task id are the target's again once it ends.
  struct Call_Release {
    Sim_Target &t;
    uint32_t block;
    uint32_t id;
    // Runs on every exit from run_routine, the throws included, so the scratch stack and the
    // calls_running entry do not outlive the call.
    ~Call_Release() {
      t.memory.release(block);
      t.calls_running.erase(id);
    }
  } release{t, stack, scratch.id};
  t.calls_running.insert(scratch.id);
  // Ended program tasks are reaped after every step of the call; results other than Call_Returned
  // or Ended keep stepping until Direct_Call_Limit instructions have run.
  for (uint32_t n = 0; n < Direct_Call_Limit; ++n) {
    Step_Result r = execute_instruction(t, scratch, true);
    reap_ended_tasks(t);
    if (r == Step_Result::Call_Returned)
      return scratch.regs.gpr[3];
    if (r == Step_Result::Ended)
      throw Sim_Error(WTX_ERR_CALL_FAILED, "the routine ended its context");
  }
  throw Sim_Error(WTX_ERR_CALL_FAILED, "the routine did not return within " +
                                           std::to_string(Direct_Call_Limit) +
                                           " instructions");
}

void hold_program_tasks(Sim_Target &t, bool hold) {
  for (auto &[id, task] : t.tasks)
    task.held = hold;
}

void end_program_tasks(Sim_Target &t) {
  for (auto &[id, task] : t.tasks) {
    if (task.ended)
      continue;
    // Tasks are only marked ended with exit code 0 here; the next reap_ended_tasks removes them
    // and reports their exits.
    task.ended = true;
    task.exit_code = 0;
  }
}

} // namespace simtarget
