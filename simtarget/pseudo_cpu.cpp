/*
 * Interprets one instruction of a simulated task per call to execute_instruction. It checks for a
 * software breakpoint at the pc, fetches the aligned instruction word and, for opcodes that have
 * one, the immediate word that follows it, then dispatches on the decoded opcode. The helpers set
 * condition flags, decide branches, push and pop return addresses on the stack in gpr[1], service
 * descriptor reads and writes, and raise exceptions. An exception suspends a program task, or
 * throws for a scratch task running a direct call. A data breakpoint or a pending single step is
 * reported only after the instruction has finished and pc has advanced.
 */
#include "simtarget/pseudo_cpu.h"
#include "simtarget/big_endian.h"

#include <vector>

#include "simtarget/instruction_set.h"
#include "simtarget/memory_map.h"
#include "simtarget/native_routines.h"
#include "simtarget/sim_error.h"
#include "simtarget/sim_target.h"
#include "simtarget/task_control.h"
#include "simtarget/text_format.h"

namespace simtarget {
namespace {

// The top three bits of cr. set_compare sets exactly one of them and keeps the low 28 bits.
constexpr uint32_t Cr_Less = 0x80000000u;
constexpr uint32_t Cr_Greater = 0x40000000u;
constexpr uint32_t Cr_Equal = 0x20000000u;
// Returned in gpr[3] by the I/O opcodes and by Spawn on failure, alongside errno_value where one
// is set.
constexpr uint32_t Failure = 0xFFFFFFFFu;
constexpr char End_Of_Input = 0x04;

// A task-scoped eventpoint with context_id 0 matches every task, the same as WTX_CONTEXT_ANY_TASK.
bool applies(const Eventpoint &e, const Task &task) {
  return e.context_type == WTX_CONTEXT_ANY_TASK ||
         (e.context_type == WTX_CONTEXT_TASK &&
          (e.context_id == 0 || e.context_id == task.id));
}

// Returns the first matching eventpoint in list order, so with duplicates at one pc the earliest
// added supplies the id in the event.
const Eventpoint *software_breakpoint(const Sim_Target &t, const Task &task) {
  for (const Eventpoint &e : t.eventpoints)
    if (!e.hardware && e.address == task.regs.pc && applies(e, task))
      return &e;
  return nullptr;
}

// Hits only when the eventpoint's address lies inside the accessed range [address, address +
// count). The sum is widened to 64 bits so a range ending at the top of memory does not wrap.
// Example: address 0xFFFFFFFC with count 4 gives an end of 0x100000000, which still covers
// 0xFFFFFFFF.
const Eventpoint *data_breakpoint(const Sim_Target &t, const Task &task,
                                  uint32_t address, uint32_t count) {
  for (const Eventpoint &e : t.eventpoints)
    if (e.hardware && applies(e, task) && e.address >= address &&
        uint64_t{e.address} < uint64_t{address} + count)
      return &e;
  return nullptr;
}

// A scratch task throws instead of suspending, so the direct call fails with an error naming the
// exception and pc. A program task stays at the faulting pc, suspended, with any pending step
// cancelled.
Step_Result raise_exception(Sim_Target &t, Task &task, uint32_t number) {
  if (task.scratch)
    throw Sim_Error(WTX_ERR_CALL_FAILED,
                    "the routine raised processor exception 0x" + hex(number) +
                        " at 0x" + hex(task.regs.pc));
  task.suspended = true;
  task.step_pending = false;
  t.post_event("EXCEPTION 3 " + hex(task.id) + " " + hex(number) + " " +
               hex(task.regs.pc));
  return Step_Result::Faulted;
}

void set_compare(Registers &r, uint32_t a, uint32_t b) {
  // The comparison is signed: 0xFFFFFFFF (-1) against 1 sets Cr_Less, not Cr_Greater.
  auto sa = static_cast<int32_t>(a), sb = static_cast<int32_t>(b);
  r.cr = (r.cr & 0x0FFFFFFFu) | (sa < sb   ? Cr_Less
                                 : sa > sb ? Cr_Greater
                                           : Cr_Equal);
}

bool branch_taken(Opcode op, uint32_t cr) {
  switch (op) {
  case Opcode::B:
    return true;
  case Opcode::Beq:
    return cr & Cr_Equal;
  case Opcode::Bne:
    return !(cr & Cr_Equal);
  case Opcode::Blt:
    return cr & Cr_Less;
  case Opcode::Bgt:
    return cr & Cr_Greater;
  // Ble and Bge test the absence of the opposite flag, so the Equal case also takes the branch.
  case Opcode::Ble:
    return !(cr & Cr_Greater);
  case Opcode::Bge:
    return !(cr & Cr_Less);
  default:
    return false;
  }
}

// Pushes the return address and jumps; false when the stack is not writable.
bool call_to(Sim_Target &t, Registers &r, uint32_t target, uint32_t return_to) {
  // The word is written below the stack pointer before any register changes, so a failed write
  // leaves the registers exactly as they were for the exception report.
  if (!t.memory.write_word(r.gpr[1] - 4, return_to))
    return false;
  r.gpr[1] -= 4;
  r.lr = return_to;
  r.pc = target;
  return true;
}

// Pops the word at the stack pointer into both pc and lr. Registers stay unchanged if that word
// cannot be read.
bool return_from_call(Sim_Target &t, Registers &r) {
  auto to = t.memory.read_word(r.gpr[1]);
  if (!to)
    return false;
  r.gpr[1] += 4;
  r.pc = *to;
  r.lr = *to;
  return true;
}

// A read from a descriptor: up to count bytes, ending after a line feed; an
// end-of-input byte at the start gives 0.
Step_Result read_descriptor(Sim_Target &t, Task &task) {
  Registers &r = task.regs;
  bool bad = false;
  // A bad descriptor sets the flag. A valid descriptor with no channel means the console.
  auto channel = descriptor_channel(t, static_cast<int32_t>(r.gpr[3]), &bad);
  if (bad) {
    t.errno_value = Errno_Bad_Descriptor;
    r.gpr[3] = Failure;
    return Step_Result::Executed;
  }
  if (!channel) { // the target's own console has no input
    r.gpr[3] = 0;
    return Step_Result::Executed;
  }
  std::deque<uint8_t> &input = t.channels[*channel].input;
  // On empty input a program task blocks, and pc is not advanced, so the same Read runs again once
  // input arrives. A scratch task has no one to wake it, so it fails instead.
  if (input.empty()) {
    if (task.scratch)
      throw Sim_Error(WTX_ERR_CALL_FAILED, "the routine waited for input");
    task.waiting_channel = *channel;
    return Step_Result::Waiting;
  }
  task.waiting_channel.reset();
  std::vector<uint8_t> taken;
  // An end-of-input byte is only consumed when it is first. One found later stops the loop and
  // stays queued, so the next read returns 0.
  if (input.front() == End_Of_Input) {
    input.pop_front();
  } else {
    // Reads at most gpr[5] bytes and stops after a line feed. Example: input "ab\ncd" with count
    // 10 takes "ab\n" and returns 3, leaving "cd" queued.
    while (!input.empty() && taken.size() < r.gpr[5] &&
           input.front() != End_Of_Input) {
      taken.push_back(input.front());
      input.pop_front();
      if (taken.back() == '\n')
        break;
    }
  }
  if (!t.memory.write(r.gpr[4], taken.data(),
                      static_cast<uint32_t>(taken.size()))) {
    // On a bad buffer the bytes go back to the front of the queue in their order, so the failed
    // read loses no input.
    input.insert(input.begin(), taken.begin(), taken.end());
    t.errno_value = Errno_Bad_Address;
    r.gpr[3] = Failure;
  } else {
    r.gpr[3] = static_cast<uint32_t>(taken.size());
  }
  return Step_Result::Executed;
}

uint32_t write_from_memory(Sim_Target &t, uint32_t fd, uint32_t address,
                           uint32_t count) {
  // Rejects the range before sizing the vector, so a huge count from a guest register never causes
  // a large allocation.
  if (!t.memory.readable(address, count)) { // checked before any allocation
    t.errno_value = Errno_Bad_Address;
    return Failure;
  }
  std::vector<uint8_t> bytes(count);
  t.memory.read(address, bytes.data(), count);
  return write_descriptor(t, static_cast<int32_t>(fd), bytes.data(), count);
}

} // namespace

Step_Result execute_instruction(Sim_Target &t, Task &task,
                                bool ignore_breakpoints) {
  Registers &r = task.regs;
  const uint32_t pc = r.pc;
  // skip_breakpoint lets a task resume from a breakpoint at its own pc once. It is cleared below
  // even when breakpoints are ignored.
  if (!ignore_breakpoints && !task.skip_breakpoint) {
    if (const Eventpoint *bp = software_breakpoint(t, task)) {
      task.stopped = true;
      task.step_pending = false;
      t.post_event("TEXT_ACCESS 3 0 " + hex(task.id) + " " + hex(pc) + " " +
                   hex(bp->id));
      return Step_Result::Stopped;
    }
  }
  task.skip_breakpoint = false;
  // A misaligned pc is treated like an unreadable one.
  auto word = (pc % 4 == 0) ? t.memory.read_word(pc) : std::nullopt;
  if (!word)
    return raise_exception(t, task, Exception_Instruction_Access);
  Decoded in = decode(*word);
  const Instruction_Info *info = instruction_by_opcode(in.opcode);
  if (!info)
    return raise_exception(t, task, Exception_Program);
  uint32_t imm = 0;
  // next defaults to the fall-through address: 4 bytes on, or 8 when an immediate word follows.
  uint32_t next = pc + 4;
  if (info->has_immediate) {
    auto w = t.memory.read_word(pc + 4);
    if (!w)
      return raise_exception(t, task, Exception_Instruction_Access);
    imm = *w;
    next = pc + 8;
  }
  auto &g = r.gpr;
  Step_Result result = Step_Result::Executed;
  const Eventpoint *data_hit = nullptr;
  uint32_t data_address = 0;
  // Records only the first data breakpoint hit. The stop is deferred until the instruction has
  // completed.
  auto access = [&](uint32_t address, uint32_t count) {
    if (!ignore_breakpoints && !data_hit) {
      data_hit = data_breakpoint(t, task, address, count);
      if (data_hit)
        data_address = data_hit->address;
    }
  };
  switch (info->opcode) {
  case Opcode::Nop:
    break;
  case Opcode::Li:
    g[in.d] = imm;
    break;
  case Opcode::Mr:
    g[in.d] = g[in.a];
    break;
  case Opcode::Add:
    g[in.d] = g[in.a] + g[in.b];
    break;
  case Opcode::Addi:
    g[in.d] = g[in.a] + imm;
    break;
  case Opcode::Sub:
    g[in.d] = g[in.a] - g[in.b];
    break;
  case Opcode::Cmp:
    set_compare(r, g[in.a], g[in.b]);
    break;
  case Opcode::Cmpi:
    set_compare(r, g[in.a], imm);
    break;
  case Opcode::B:
  case Opcode::Beq:
  case Opcode::Bne:
  case Opcode::Blt:
  case Opcode::Bgt:
  case Opcode::Ble:
  case Opcode::Bge:
    if (branch_taken(info->opcode, r.cr))
      next = imm;
    break;
  case Opcode::Call:
  case Opcode::Callr:
    // Call jumps to the immediate and Callr to register a. In both cases the pushed return address
    // is the fall-through next.
    if (!call_to(t, r, info->opcode == Opcode::Call ? imm : g[in.a], next))
      return raise_exception(t, task, Exception_Data_Access);
    next = r.pc;
    break;
  case Opcode::Ret:
    if (!return_from_call(t, r))
      return raise_exception(t, task, Exception_Data_Access);
    next = r.pc;
    break;
  case Opcode::Lwz:
  case Opcode::Lbz: {
    uint32_t ea = g[in.a] + imm;
    uint32_t size = info->opcode == Opcode::Lwz ? 4 : 1;
    uint8_t b[4];
    // The access check runs only after the memory operation succeeded, so a faulting access never
    // reports a data breakpoint.
    if (!t.memory.read(ea, b, size))
      return raise_exception(t, task, Exception_Data_Access);
    access(ea, size);
    g[in.d] = size == 1 ? b[0] : load_be32(b);
    break;
  }
  case Opcode::Stw:
  case Opcode::Stb: {
    uint32_t ea = g[in.a] + imm;
    uint32_t v = g[in.d];
    uint8_t low = static_cast<uint8_t>(v);
    // Stw stores the whole word; Stb stores only the low byte of register d.
    bool ok = info->opcode == Opcode::Stw ? t.memory.write_word(ea, v)
                                          : t.memory.write(ea, &low, 1);
    if (!ok)
      return raise_exception(t, task, Exception_Data_Access);
    access(ea, info->opcode == Opcode::Stw ? 4 : 1);
    break;
  }
  case Opcode::Copy: {
    uint32_t count = g[in.b];
    // Both whole ranges are checked before anything is copied, so a fault leaves the destination
    // untouched. Copying through a buffer also makes overlapping ranges behave as if the source
    // were read first.
    if (!t.memory.readable(g[in.a], count) ||
        !t.memory.writable(g[in.d], count))
      return raise_exception(t, task, Exception_Data_Access);
    std::vector<uint8_t> bytes(count);
    t.memory.read(g[in.a], bytes.data(), count);
    t.memory.write(g[in.d], bytes.data(), count);
    access(g[in.a], count);
    access(g[in.d], count);
    break;
  }
  case Opcode::Write:
    g[3] = write_from_memory(t, g[3], g[4], g[5]);
    break;
  case Opcode::Puts: {
    // Calls write_descriptor with the descriptor in gpr[3] and the text at gpr[4]; an unreadable
    // string gives Failure with a bad-address errno.
    auto text = t.memory.read_text(g[4]);
    if (!text) {
      t.errno_value = Errno_Bad_Address;
      g[3] = Failure;
    } else {
      g[3] = write_descriptor(t, static_cast<int32_t>(g[3]),
                              reinterpret_cast<const uint8_t *>(text->data()),
                              static_cast<uint32_t>(text->size()));
    }
    break;
  }
  case Opcode::Read:
    result = read_descriptor(t, task);
    // Returns before pc advances, so the same Read runs again on a later turn.
    if (result == Step_Result::Waiting)
      return result;
    break;
  case Opcode::Spawn: {
    Task_Request request;
    // Named from the count of tasks created so far plus one; for example, after two creations the
    // spawned task is called t3.
    request.name = "t" + std::to_string(t.next_task_number + 1);
    request.priority = task.priority;
    request.entry = g[3];
    request.args = {g[4]};
    request.start_suspended = false;
    try {
      g[3] = create_task(t, request);
    } catch (const Sim_Error &) {
      g[3] = Failure;
    }
    break;
  }
  case Opcode::Raise:
    return raise_exception(t, task, imm);
  case Opcode::Exit:
    task.ended = true;
    task.exit_code = g[3];
    return Step_Result::Ended;
  case Opcode::Yield:
    result = Step_Result::Yielded;
    break;
  case Opcode::Sys:
    // Sys_Call_Return ends a direct call for a scratch task. In a program task it ends the task
    // like Exit.
    switch (in.small) {
    case Sys_Call_Return:
      if (task.scratch)
        return Step_Result::Call_Returned;
      task.ended = true;
      task.exit_code = g[3];
      return Step_Result::Ended;
    case Sys_Suspend_Program:
      hold_program_tasks(t, true);
      g[3] = 0;
      break;
    case Sys_Resume_Program:
      hold_program_tasks(t, false);
      g[3] = 0;
      break;
    case Sys_Stop_Program:
      end_program_tasks(t);
      g[3] = 0;
      // Stopping the program can end the calling task itself, in which case it must not continue.
      if (task.ended)
        return Step_Result::Ended;
      break;
    case Sys_Task_Self:
      g[3] = task.id;
      break;
    default:
      return raise_exception(t, task, Exception_Program);
    }
    break;
  case Opcode::Native: {
    const Native_Routine *routine = native_routine_by_index(in.small);
    if (!routine)
      return raise_exception(t, task, Exception_Program);
    // Passes gpr[3] onward as the routine's arguments, one register per argument slot.
    Routine_Arguments args{};
    for (size_t i = 0; i < args.size(); ++i)
      args[i] = g[3 + i];
    g[3] = call_native(t, *routine, args);
    // A native routine is entered through a call, so its stub also performs the return and pops
    // the address that Call pushed.
    if (!return_from_call(t, r))
      return raise_exception(t, task, Exception_Data_Access);
    next = r.pc;
    break;
  }
  case Opcode::Illegal:
    return raise_exception(t, task, Exception_Program);
  }
  r.pc = next;
  // The event names the instruction's own pc and the eventpoint's address, although pc has already
  // moved past the instruction.
  if (data_hit) {
    task.stopped = true;
    task.step_pending = false;
    t.post_event("DATA_ACCESS 3 0 " + hex(task.id) + " " + hex(pc) + " " +
                 hex(data_address));
    return Step_Result::Stopped;
  }
  // A single step reports the new pc with eventpoint id 0. A data breakpoint hit on the same
  // instruction takes precedence and also clears the step.
  if (task.step_pending) {
    task.step_pending = false;
    task.stopped = true;
    t.post_event("TEXT_ACCESS 3 0 " + hex(task.id) + " " + hex(r.pc) + " 0");
    return Step_Result::Stopped;
  }
  return result;
}

} // namespace simtarget
