// Task start and control of the target-server client: the program's start-up
// task, continue and step, program stop, attach, suspend and resume, console
// input, and the operations that have nothing to do here.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "common/target_conversions.h"
#include "target_client/vw_client_internal.h"
#include "target_client/vw_task_rule.h"

namespace Vw_Target {

namespace {

constexpr const char *Startup_Task_Name = "OrvoStartupTask";
constexpr uint32_t Startup_Task_Priority = 200;
constexpr uint32_t Startup_Task_Options = 9;
// argv[0] names the entry symbol, argv[1] is not used, the rest are the
// program's arguments.
constexpr int32_t First_Program_Argument = 2;

void report_continue_failure(int32_t task) {
  print_line("Orvo daemon: Context continue and resume of tid %x "
             "(wtxContextCont) failed.  Error message : %s",
             static_cast<unsigned>(task), wtxErrMsgGet(wtx_handle));
}

// One context call on a task, its failure reported with the call's name.
int32_t task_call(int32_t task, STATUS (*call)(HWTX, const WTX_CONTEXT *),
                  const char *call_name) {
  if (!connection_open)
    return -1;
  const WTX_CONTEXT context = task_context(task);
  if (call(wtx_handle, &context) != WTX_OK) {
    print_line("Orvo daemon: call to %s failed.  Error message: %s", call_name,
               wtxErrMsgGet(wtx_handle));
    return -1;
  }
  return 0;
}

// Asks the target server to report the task's exit; false, after its line,
// when it refuses.
bool ask_for_exit(int32_t task) {
  const WTX_CONTEXT context = task_context(task);
  if (wtxContextExitNotifyAdd(wtx_handle, &context) == WTX_OK)
    return true;
  print_line("Orvo daemon: call to wtxContextExitNotifyAdd failed.  Error "
             "message: %s",
             wtxErrMsgGet(wtx_handle));
  return false;
}

// Whether the task is one a refused start made, which is never set going;
// said when it is. The call that would set it going fails, as it does for
// an ended task, without asking the target server.
bool refused_start_task(int32_t task) {
  if (module_state.refused_start_tasks.count(task) == 0)
    return false;
  print_line("Orvo daemon: tid %x was made by a start that was refused: it "
             "is not set going.",
             static_cast<unsigned>(task));
  return true;
}

// The run time's stop ends the tasks of the program, and with them, on a
// target that ends them all, the tasks refused starts made. At a program's
// stop and at a start, one the target server shows gone leaves the record,
// so that a task given its id later is set going as any other. One still
// there (a run time that leaves a task it never knew, a stop that could not
// call it) holds its id and stays refused.
void forget_ended_refused_tasks() {
  std::erase_if(module_state.refused_start_tasks, task_gone);
}

} // namespace

bool task_gone(int32_t task) {
  const WTX_CONTEXT context = task_context(task);
  uint32_t word = 0;
  return wtxRegsGet(wtx_handle, &context, WTX_REG_SET_IU, 0, sizeof word,
                    &word) != WTX_OK &&
         wtxErrGet(wtx_handle) == WTX_ERR_CONTEXT_UNKNOWN;
}

// ------------------------------------------------------- the start-up task --

int32_t vw_process_start(int32_t argc, const char *const *argv,
                         int32_t *task_id, int32_t stack_size) {
  if (!connection_open)
    return -1;
  uint32_t named_entry = 0;
  if (vw_get_symbol(argv[0], &named_entry) == -1) {
    print_line("Orvo daemon: Cannot find entry point %s", argv[0]);
    return -1;
  }
  const int32_t argument_count =
      argc > First_Program_Argument ? argc - First_Program_Argument : 0;
  std::vector<uint32_t> argument_addresses(argument_count);

  uint32_t entry = named_entry;
  uint32_t start_routine = 0;
  if (vw_get_symbol("__start", &start_routine) == 0)
    entry = start_routine;

  uint32_t block_size = 0;
  for (int32_t i = 0; i < argument_count; ++i)
    block_size += std::strlen(argv[First_Program_Argument + i]) + 1;
  const TGT_ADDR_T block = wtxMemAlloc(wtx_handle, 0, block_size);
  if (block == 0)
    return -1;

  uint32_t offset = 0;
  for (int32_t i = 0; i < argument_count; ++i) {
    const char *argument = argv[First_Program_Argument + i];
    const uint32_t length = std::strlen(argument) + 1;
    argument_addresses[i] = block + offset;
    wtxMemWrite(wtx_handle, 0, argument, block + offset, length, 0);
    offset += length;
  }

  WTX_CONTEXT_DESC descriptor{};
  descriptor.contextType = WTX_CONTEXT_TASK;
  descriptor.name = Startup_Task_Name;
  descriptor.priority = Startup_Task_Priority;
  descriptor.options = Startup_Task_Options;
  descriptor.stackSize = static_cast<uint32_t>(stack_size);
  descriptor.entry = entry;
  descriptor.numArgs = static_cast<uint32_t>(argument_count);
  descriptor.args = argument_addresses.data();
  // A refused start's task that ended since (the run time's stop ends every
  // task of the program, also when the program calls it) is forgotten before
  // the program's tasks can be given its id.
  forget_ended_refused_tasks();
  const uint32_t created = wtxContextCreate(wtx_handle, &descriptor);
  if (created == WTX_INVALID_CONTEXT_ID)
    return -1;
  const auto task = static_cast<int32_t>(created);
  // A task made under this id is a new one: a refused task that had it is
  // gone.
  module_state.refused_start_tasks.erase(task);

  // The program's end is seen only through its exit report: a task whose
  // end would go unseen, or might be told by an earlier task's exit under
  // the same id, is not started. It stays suspended, as created, and nothing
  // sets it going later, also when it has the id of the task main_task
  // still names.
  if (!take_earlier_exit(task) || !ask_for_exit(task)) {
    module_state.refused_start_tasks.insert(task);
    return -1;
  }
  module_state.exits_awaited.insert(task);
  const int32_t earlier = main_task;
  current_task = task;
  *task_id = task;
  main_task = task;
  module_state.main_task_left = false;
  program_held = false;
  // A program started again keeps the breakpoints set for its earlier run.
  register_start_up_task(earlier, task);
  return 0;
}

// ------------------------------------------------------------ run control --

// The task is taken out of its stop (or resumed) while the program's run
// time still holds it, and only then is the program released: the task
// cannot move between the two calls. Released first, it would run at once
// on a target that runs while the host works, and a breakpoint it hit then
// would be passed by the continue made after it, leaving that hit to
// answer a later go.
int32_t vw_continue(uint32_t /*resume_pc*/, int32_t task) {
  if (!connection_open)
    return -1;
  const int32_t resolved = resolve_task(task);
  if (refused_start_task(resolved))
    return -1;
  const WTX_CONTEXT context = task_context(resolved);
  // A task that no breakpoint or step stopped cannot be continued, only
  // resumed.
  if (wtxContextCont(wtx_handle, &context) != WTX_OK &&
      (wtxErrGet(wtx_handle) != WTX_ERR_CONTEXT_NOT_STOPPED ||
       wtxContextResume(wtx_handle, &context) != WTX_OK)) {
    // The task stays where it was, and the program held: the caller must
    // not wait for it to run.
    report_continue_failure(resolved);
    return -1;
  }
  target_dbg_resume(resolved);
  return 0;
}

int32_t vw_step(uint32_t /*resume_pc*/, int32_t task) {
  if (!connection_open)
    return -1;
  const int32_t resolved = resolve_task(task);
  if (refused_start_task(resolved))
    return -1;
  const WTX_CONTEXT context = task_context(resolved);
  // A step the target server refused leaves the task where it was, and the
  // program held, as for a refused continue.
  if (wtxContextStep(wtx_handle, &context, 0, 0) != WTX_OK)
    return -1;
  target_dbg_resume(resolved);
  return 0;
}

int32_t vw_stop_program(int32_t /*task*/) {
  if (!connection_open)
    return -1;
  // A data breakpoint the target server did not delete would stop the next
  // program: the next download deletes it before it loads.
  if (hw_breakpoint_id != 0 && vw_remove_hw_breakpoint() != 0)
    module_state.hw_breakpoint_left = true;
  const bool tasks_ended = run_time_stop().has_value();
  module_state.main_task_left = true;
  drain_target_events(tasks_ended);
  program_held = false;
  forget_ended_refused_tasks();
  free_all_tasks();
  return 0;
}

// ------------------------------------------------------------ other tasks --

int32_t vw_attach(int32_t task, const char *file, int32_t *task_out,
                  uint32_t * /*reserved*/, uint32_t *text_start,
                  uint32_t *data_start, uint32_t *bss_start) {
  if (!connection_open)
    return -1;
  *text_start = 0;
  *data_start = 0;
  *bss_start = 0;
  const int32_t module =
      wtxObjModuleFindId(wtx_handle, 0, base_name(file).c_str());
  if (module == -1)
    return -1;
  const Library_Record<WTX_MODULE_INFO> info =
      hold(wtxObjModuleInfoGet(wtx_handle, 0, static_cast<uint32_t>(module)));
  if (!info)
    return -1;
  if (scan_module_segments(info.get(), text_start, data_start, bss_start,
                           nullptr) != 0)
    return -1;
  // A task that cannot be suspended (one that does not exist, say) is no
  // program to attach to.
  if (task_call(task, wtxContextSuspend, "wtxContextSuspend") != 0)
    return -1;
  *task_out = task;
  module_state.main_task_left = task != main_task;
  // Whatever held the program before, the attached task is not known to be
  // held by its run time.
  program_held = false;
  return 0;
}

int32_t vw_get_current_task(int32_t /*hint*/, int32_t *task_out) {
  *task_out = current_task;
  return 0;
}

int32_t vw_suspend_task(int32_t task) {
  return task_call(task, wtxContextSuspend, "wtxContextSuspend");
}

int32_t vw_resume_task(int32_t task) {
  if (refused_start_task(task))
    return -1;
  return task_call(task, wtxContextResume, "wtxContextResume");
}

// A stop at the breakpoint on the target's task activation: the task being
// activated (register 3 of the stopped task) joins the program's tasks.
void on_task_activate(int32_t task) {
  if (!connection_open)
    return;
  const uint32_t activated =
      Target_Conversions::To_Host_Address(vw_read_register(task, 3));
  if (activated != 0)
    register_task(static_cast<int32_t>(activated));
  const WTX_CONTEXT context = task_context(task);
  wtxContextCont(wtx_handle, &context);
}

// ------------------------------------------------------------ console input --

// Input goes only to the channel the console is redirected to. Without one
// (no set-up yet, or one that failed and released its channel) the channel
// number names nothing of ours: the target server may have given it to
// another tool since. The text is then not written, and said to be lost.
int32_t vw_send_input(const char *text) {
  if (!connection_open)
    return -1;
  if (text == nullptr)
    return 0;
  const uint32_t length = std::strlen(text);
  const int32_t written =
      vio_ready ? wtxVioWrite(wtx_handle, vio_channel, text, length) : -1;
  if (written < 0 || static_cast<uint32_t>(written) != length)
    write_output("Orvo daemon: Error in call to wtxVioWrite---short write.");
  return 0;
}

// ------------------------------------------------- nothing to do in here --

int32_t vw_detach(int32_t) { return 0; }
int32_t vw_connect_to_socket(int32_t, int32_t *) { return 0; }
int32_t vw_get_port_no(int32_t, int32_t *) { return 0; }
int32_t vw_set_io_mode(int32_t, int32_t, int32_t, int32_t) { return 0; }
int32_t vw_io_read(int32_t *, int32_t *, int32_t *, int32_t) { return 0; }
int32_t vw_io_write(int32_t) { return 0; }
int32_t vw_io_flush(int32_t *, int32_t) { return 0; }
int32_t vw_free_memory(uint32_t) { return 0; }
int32_t vw_verify_task(int32_t) { return 0; }
int32_t vw_verify_user(int32_t, int32_t, int32_t, int32_t) { return 0; }
int32_t vw_get_start_address(uint32_t *) { return 0; }

} // namespace Vw_Target
