// Breakpoints of the target-server client: the software breakpoints with
// the per-task bookkeeping that lets one be removed by its address, and the
// one hardware (data) breakpoint.
#include <cstdio>
#include <cstring>
#include <forward_list>
#include <new>
#include <vector>

#include "target_client/vw_client_internal.h"
#include "target_client/vw_task_rule.h"

namespace Vw_Target {

namespace {

// The target's CPU type that has the data breakpoint (the PowerPC 604).
constexpr int32_t Cpu_With_Data_Breakpoint = 94;
constexpr uint32_t Data_Breakpoint_Type = 3;

std::forward_list<Task_Node> &breakpoint_task_list =
    module_state.breakpoint_task_list;

Task_Node *find_task_node(int32_t task) {
  for (Task_Node &node : breakpoint_task_list)
    if (node.task == task)
      return &node;
  return nullptr;
}

void report_out_of_memory() { print_line("Orvo daemon: Out of Memory"); }

// Deletes an eventpoint; one the target server no longer knows is gone all
// the same. Every delete of an eventpoint, a breakpoint's or the data
// breakpoint's, is made here.
bool delete_eventpoint(int32_t id) {
  return wtxEventpointDelete(wtx_handle, static_cast<uint32_t>(id)) == WTX_OK ||
         wtxErrGet(wtx_handle) == WTX_ERR_EVENTPOINT_UNKNOWN;
}

// Plants a software breakpoint for every task; gives its id or -1.
int32_t plant_breakpoint(uint32_t address) {
  const WTX_CONTEXT any_task{WTX_CONTEXT_ANY_TASK, 0, 0};
  return wtxBreakpointAdd(wtx_handle, &any_task, address);
}

template <typename Context_Call>
void for_other_listed_tasks(int32_t task, Context_Call call) {
  if (!connection_open)
    return;
  for (const Task_Node &node : breakpoint_task_list) {
    if (node.task == task)
      continue;
    const WTX_CONTEXT context = task_context(node.task);
    call(wtx_handle, &context);
  }
}

} // namespace

// ------------------------------------------------------------ the lists --

void register_task(int32_t task) {
  if (find_task_node(task) != nullptr)
    return;
  try {
    breakpoint_task_list.push_front(Task_Node{task, {}});
  } catch (const std::bad_alloc &) {
    report_out_of_memory();
  }
}

// Records are only ever made for main_task, so the new task lists none of
// the earlier one's addresses; one it did list would stay with the earlier
// task, where the stop still finds it. The moved records keep their order.
void register_start_up_task(int32_t earlier, int32_t task) {
  register_task(task);
  Task_Node *from = find_task_node(earlier);
  Task_Node *to = find_task_node(task);
  if (from == nullptr || to == nullptr || from == to)
    return;
  auto into = to->breaks.before_begin();
  auto before = from->breaks.before_begin();
  for (auto it = from->breaks.begin(); it != from->breaks.end();) {
    if (break_listed(task, it->address)) {
      before = it++;
      continue;
    }
    ++it;
    to->breaks.splice_after(into, from->breaks, before);
    ++into;
  }
}

// Empties the lists and deletes the eventpoints planted for their records,
// so that they cannot stop a program loaded later at the same address. An
// eventpoint the target server did not delete (or that could not be asked,
// without a connection) is kept for the next download to delete.
void free_all_tasks() {
  std::vector<Left_Breakpoint> &left = module_state.undeleted_breakpoints;
  for (const Task_Node &node : breakpoint_task_list)
    for (const Break_Record &record : node.breaks)
      if (record.id != -1 &&
          (!connection_open || !delete_eventpoint(record.id)))
        left.push_back(Left_Breakpoint{node.task, record});
  breakpoint_task_list.clear();
}

bool delete_left_breakpoints() {
  std::vector<Left_Breakpoint> &left = module_state.undeleted_breakpoints;
  std::vector<Left_Breakpoint> still_left;
  for (const Left_Breakpoint &breakpoint : left) {
    if (delete_eventpoint(breakpoint.record.id))
      continue;
    print_line("Orvo daemon: Error deleting breakpoint id = %d tid = %x "
               "break_addr %x",
               breakpoint.record.id, static_cast<unsigned>(breakpoint.task),
               breakpoint.record.address);
    still_left.push_back(breakpoint);
  }
  left = std::move(still_left);

  bool &data_breakpoint_left = module_state.hw_breakpoint_left;
  if (data_breakpoint_left) {
    if (delete_eventpoint(hw_breakpoint_id)) {
      hw_breakpoint_id = 0;
      data_breakpoint_left = false;
    } else {
      print_line("Orvo daemon: Error deleting hardware breakpoint id = %d",
                 hw_breakpoint_id);
    }
  }
  return left.empty() && !data_breakpoint_left;
}

bool break_listed(int32_t task, uint32_t address) {
  const Task_Node *node = find_task_node(task);
  if (node == nullptr)
    return false;
  for (const Break_Record &record : node->breaks)
    if (record.address == address)
      return true;
  return false;
}

int32_t add_break_record(int32_t task, uint32_t address, int32_t id) {
  Task_Node *node = find_task_node(task);
  if (node == nullptr || break_listed(task, address))
    return -1;
  try {
    node->breaks.push_front(Break_Record{address, id});
  } catch (const std::bad_alloc &) {
    report_out_of_memory();
    return -1;
  }
  return 0;
}

int32_t getBreakId(int32_t task, uint32_t address) {
  const Task_Node *node = find_task_node(task);
  if (node == nullptr) {
    print_line("Orvo daemon: getBreakId task is NULL %x",
               static_cast<unsigned>(task));
    return -1;
  }
  for (const Break_Record &record : node->breaks)
    if (record.address == address)
      return record.id;
  return -1;
}

void unlink_break_record(int32_t task, uint32_t address) {
  Task_Node *node = find_task_node(task);
  if (node == nullptr)
    return;
  auto before = node->breaks.before_begin();
  for (auto it = node->breaks.begin(); it != node->breaks.end();
       before = it++) {
    if (it->address == address) {
      node->breaks.erase_after(before);
      return;
    }
  }
}

// The header names the task asked for; the records are always main_task's.
void dump_break_list(int32_t task) {
  print_line(" Task Breaklist %x", static_cast<unsigned>(task));
  if (const Task_Node *node = find_task_node(main_task)) {
    int number = 1;
    for (const Break_Record &record : node->breaks) {
      char entry[48];
      std::snprintf(entry, sizeof entry, " %d %x %d ", number++, record.address,
                    record.id);
      write_output(entry);
    }
  }
  print_line(" End Breaklist");
}

// ---------------------------------------------------- software breakpoints --

int32_t add_task_breakpoint(uint32_t address) {
  if (!connection_open || find_task_node(main_task) == nullptr)
    return -1;
  if (break_listed(main_task, address))
    return 0;
  const int32_t id = plant_breakpoint(address);
  if (id == -1)
    return -1;
  add_break_record(main_task, address, id);
  return 0;
}

// A breakpoint whose eventpoint the target server did not delete is still
// planted: the record stays, so that a later remove tries again, and the
// remove fails. One the target server no longer knows is removed. An
// address with no breakpoint is reported and is no failure.
int32_t remove_task_breakpoint(uint32_t address) {
  if (!connection_open)
    return -1;
  const int32_t id = getBreakId(main_task, address);
  if (id == -1) {
    print_line("Orvo daemon: Cannot find break id %x %x",
               static_cast<unsigned>(main_task), address);
    dump_break_list(main_task);
  } else if (!delete_eventpoint(id)) {
    print_line("Orvo daemon: Error deleting breakpoint id = %d tid = %x "
               "break_addr %x",
               id, static_cast<unsigned>(main_task), address);
    return -1;
  } else {
    unlink_break_record(main_task, address);
  }
  return 0;
}

int32_t vw_set_breakpoint(uint32_t address, int32_t /*task*/,
                          uint32_t *instruction) {
  if (!connection_open)
    return -1;
  // The original instruction goes back raw; without it the breakpoint could
  // never be taken out again cleanly, so a failed read fails the set.
  uint8_t original[4];
  if (wtxMemRead(wtx_handle, 0, address, original, 4, 0) == -1)
    return -1;
  std::memcpy(instruction, original, 4);
  return add_task_breakpoint(address);
}

int32_t vw_remove_breakpoint(uint32_t address, uint32_t /*word*/,
                             int32_t /*task*/) {
  if (!connection_open)
    return -1;
  return remove_task_breakpoint(address);
}

int32_t copy_task_breakpoints(int32_t to_task) {
  if (!connection_open)
    return -1;
  const Task_Node *from = find_task_node(main_task);
  if (from == nullptr || find_task_node(to_task) == nullptr)
    return -1;
  for (const Break_Record &record : from->breaks) {
    if (break_listed(to_task, record.address))
      continue;
    const int32_t id = plant_breakpoint(record.address);
    if (id == -1)
      return -1;
    add_break_record(to_task, record.address, id);
  }
  return 0;
}

// ----------------------------------------------------- hardware breakpoint --

int32_t vw_set_hw_breakpoint(uint32_t address, uint32_t /*second*/,
                             uint32_t /*third*/) {
  if (!connection_open)
    return -1;
  const int32_t target_cpu = wtxTargetCpuTypeGet(wtx_handle);
  if (hw_breakpoint_id != 0) {
    print_line("Daemon: hardware bpt already in use");
    return -1;
  }
  if (target_cpu != Cpu_With_Data_Breakpoint)
    return -1;
  const WTX_CONTEXT context{WTX_CONTEXT_TASK, 0, 0};
  const int32_t id =
      wtxHwBreakpointAdd(wtx_handle, &context, address, Data_Breakpoint_Type);
  if (id == -1)
    return -1;
  hw_breakpoint_id = id;
  return 0;
}

int32_t vw_remove_hw_breakpoint() {
  if (!connection_open)
    return -1;
  if (hw_breakpoint_id == 0) {
    print_line("Daemon: hardware bpt can not be deleted; it does not exist");
    return -1;
  }
  if (!delete_eventpoint(hw_breakpoint_id))
    return -1;
  hw_breakpoint_id = 0;
  module_state.hw_breakpoint_left = false;
  return 0;
}

// ------------------------------------------- other tasks of the program --

void suspend_other_tasks(int32_t task) {
  for_other_listed_tasks(task, wtxContextSuspend);
}

void resume_other_tasks(int32_t task) {
  for_other_listed_tasks(task, wtxContextResume);
}

} // namespace Vw_Target
