// One simulated target: its description, memory, symbols, modules, tasks,
// descriptors, virtual channels, eventpoints, pending events and faults.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "simtarget/symbol_table.h"
#include "simtarget/target_memory.h"
#include "wtx/wtx.h"

namespace simtarget {

struct Registers {
  std::array<uint32_t, 32> gpr{};
  uint32_t pc = 0, msr = 0, cr = 0, lr = 0, ctr = 0, xer = 0, mq = 0;
  std::array<uint64_t, 32> fpr{};
  uint32_t fpscr = 0;
};

struct Task {
  uint32_t id = 0;
  std::string name;
  uint32_t priority = 0;
  uint32_t options = 0;
  Registers regs;
  uint32_t stack_block = 0;
  bool suspended = false; // wtxContextSuspend, creation, exception
  bool stopped = false;   // breakpoint, step or data breakpoint stop
  bool held = false;      // the program's run time stopped it
  bool notify_exit = false;
  std::optional<int32_t> waiting_channel; // blocked in a read
  bool skip_breakpoint = false; // the next instruction runs under a breakpoint
  bool step_pending = false;    // stop after the next instruction
  bool scratch = false;         // runs a direct call; not a program task
  bool ended = false;           // to be removed, with its exit code
  uint32_t exit_code = 0;
};

struct Loaded_Section {
  std::string name;
  uint32_t kind;
  uint32_t address;
  uint32_t length;
  std::optional<uint32_t> segment_type;
};

struct Loaded_Module {
  uint32_t id;
  std::string name;
  std::vector<Loaded_Section> sections;
  std::vector<uint32_t> blocks; // memory blocks to give back at unload
  std::vector<std::string> undefined;
  uint32_t load_flag = 0;
};

struct Eventpoint {
  uint32_t id;
  bool hardware;
  uint32_t address;
  uint32_t context_type;
  uint32_t context_id;
};

struct Pending_Event {
  std::string text;
  std::vector<uint8_t> data;
};

struct Channel {
  bool taken = false; // handed out by wtxVioChanGet
  std::deque<uint8_t> input;
};

// A target descriptor: the console, or a virtual channel.
struct Descriptor {
  std::optional<int32_t> channel; // none: the target's console
};

struct Injected_Faults {
  uint32_t failing_loads = 0;
  struct Call_Fault {
    uint32_t count;
    WTX_ERROR_T code;
    uint32_t skip = 0; // calls that pass before the first failing one
  };
  std::map<std::string, Call_Fault> failing_calls;
  struct Call_Delay {
    uint32_t count;
    uint32_t milliseconds;
  };
  std::map<std::string, Call_Delay> delayed_calls;
  std::map<std::string, uint32_t> routine_results;
  std::set<std::string> failing_routines;
  uint32_t missing_event_descriptors = 0;
  std::optional<uint32_t> vio_short_write;
};

// A real target's tasks run while the host makes its calls: by default the
// tasks run this many instructions before every call other than the poll.
constexpr uint32_t Default_Run_Between_Calls = 100;

struct Sim_Target {
  explicit Sim_Target(std::string target_name);

  std::string name;
  uint32_t cpu_type = 94;
  std::string boot_line;
  int32_t first_vio_channel = 3;
  std::optional<uint32_t> fixed_errno;
  uint32_t errno_value = 0;

  Target_Memory memory;
  Symbol_Table symbols;

  std::map<uint32_t, Loaded_Module> modules;
  uint32_t next_module_id = 1;

  static constexpr uint32_t First_Task_Id = 0x00E10040u;
  static constexpr uint32_t Task_Id_Step = 0x40u;
  std::map<uint32_t, Task> tasks;
  std::set<uint32_t> calls_running; // ids of direct calls' scratch tasks
  uint32_t next_task_number = 0;    // tasks created so far (spawned names)
  uint32_t last_scheduled = 0;      // round robin: the task that ran last
  bool notify_all_exits = false;

  std::vector<Eventpoint> eventpoints;
  uint32_t next_eventpoint_id = 1;

  std::deque<Pending_Event> events;
  std::map<int32_t, Channel> channels;
  std::map<int32_t, Descriptor> descriptors;
  std::array<int32_t, 3> global_std{0, 1, 2};
  std::string console_output;

  // How the target's tasks run besides a poll: up to this many
  // instructions before each other call of the tool interface (0: not at
  // all), and, when set, on a thread of the target server all the time.
  uint32_t run_between_calls = Default_Run_Between_Calls;
  bool run_in_background = false;

  Injected_Faults faults;
  // What the recording routines were given, one text per call.
  std::vector<std::string> routine_calls;
  std::string default_path;

  // Writes the boot line text into the kernel area; false when too long.
  bool store_boot_line(const std::string &text);
  // The lowest task id free: an ended task's id goes to the next task.
  uint32_t new_task_id();
  Task *find_task(uint32_t id);
  void post_event(std::string text, std::vector<uint8_t> data = {});
};

} // namespace simtarget
