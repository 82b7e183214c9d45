// The module state of the target-server client: one set per process, zero
// at start, all of it in one record so that one assignment forgets it.
#pragma once

#include <cstdint>
#include <forward_list>
#include <set>
#include <string>
#include <vector>

#include "wtx/wtx.h"

namespace Vw_Target {

// A software breakpoint of a task, by address, with the target server's
// eventpoint id.
struct Break_Record {
  uint32_t address;
  int32_t id;
};

// A breakpoint left planted by a stopped program, with the task it was
// recorded under.
struct Left_Breakpoint {
  int32_t task;
  Break_Record record;
};

// A task of the program and its breakpoints, newest first.
struct Task_Node {
  int32_t task;
  std::forward_list<Break_Record> breaks;
};

struct Module_State {
  // ---- connection
  HWTX wtx_handle = nullptr;
  // A connection is attached (set by a successful vw_initialize, cleared by
  // vw_quit).
  bool is_attached = false;
  // The handle is open and usable: false after vw_quit and after a failed
  // vw_initialize. Client calls made while it is false return -1 and call
  // nothing, except the download, which tries the connection again.
  bool connection_open = false;
  // The target name given to the first successful attach, kept whole for
  // the download's re-attach.
  std::string target_name_copy;
  int32_t cpu_type = 0;
  int32_t main_task = 0;
  int32_t current_task = 0;
  // Start-up tasks whose exit the target server was asked to report and has
  // not been seen reporting yet. An ended task's id goes to a later task, so
  // an exit the target server still holds under a new task's id may be an
  // earlier task's.
  std::set<int32_t> exits_awaited;
  // main_task is no longer the program: its program was stopped, or another
  // task was attached to since. Its exit, should the target server still
  // hold it (a stop whose poll failed, an exit that came after the last
  // report), is no program's end. A start, or an attach to main_task,
  // clears it.
  bool main_task_left = false;
  // Tasks made by a start that was then refused: suspended as created, they
  // are never set going. One may have the id of the program's ended task,
  // which main_task and current_task still name. An id leaves the set once
  // the refused task is shown gone: a program's stop or a start at which
  // the target server knows no task of that id, a task created with it, or
  // one that stopped under it.
  std::set<int32_t> refused_start_tasks;
  // The program's run time holds its tasks: its _ada_dbg_suspend was called
  // (at a stop, or for a Ctrl-C), and neither _ada_dbg_resume nor the run
  // time's stop (_a_stop) has been called since. The
  // program sends nothing more until it is let run: what the target server
  // holds for it is all there already.
  bool program_held = false;

  // ---- breakpoints: the program's tasks, newest first
  std::forward_list<Task_Node> breakpoint_task_list;
  int32_t hw_breakpoint_id = 0;
  // Breakpoints of a stopped program whose eventpoint the target server did
  // not delete: still planted, their records gone. The next download deletes
  // them before it loads anything.
  std::vector<Left_Breakpoint> undeleted_breakpoints;
  // The data breakpoint (hw_breakpoint_id) belongs to a stopped program whose
  // stop could not delete it: still planted and still in use, until a remove
  // or the next download deletes it.
  bool hw_breakpoint_left = false;

  // ---- virtual console
  // The console is redirected to vio_channel, which the client holds; only
  // then is the channel written to.
  bool vio_ready = false;
  int32_t vio_channel = 0;
  int32_t vio_fd = 0;
  // The target's global standard descriptors before the redirection, and
  // the routines that get and set them.
  int32_t saved_std[3] = {};
  // saved_std holds the descriptors as the first set-up found them, before
  // any redirection; a set-up tried again keeps them.
  bool std_saved = false;
  TGT_ADDR_T io_global_std_get = 0;
  TGT_ADDR_T io_global_std_set = 0;

  // ---- target routines, once found
  TGT_ADDR_T errno_get_address = 0;
  uint32_t task_activate_address = 0;
};

extern Module_State module_state;

// The names by which the client's files use the state they share.
inline HWTX &wtx_handle = module_state.wtx_handle;
inline bool &is_attached = module_state.is_attached;
inline bool &connection_open = module_state.connection_open;
inline std::string &target_name_copy = module_state.target_name_copy;
inline int32_t &cpu_type = module_state.cpu_type;
inline int32_t &main_task = module_state.main_task;
inline int32_t &current_task = module_state.current_task;
inline bool &program_held = module_state.program_held;
inline int32_t &hw_breakpoint_id = module_state.hw_breakpoint_id;
inline bool &vio_ready = module_state.vio_ready;
inline int32_t &vio_channel = module_state.vio_channel;
inline int32_t &vio_fd = module_state.vio_fd;
inline uint32_t &task_activate_address = module_state.task_activate_address;

} // namespace Vw_Target
