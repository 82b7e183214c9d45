/*
 * Implements the kernel routines run as host code, together with the descriptor and channel
 * bookkeeping they share with the target. The order of the routines table fixes each routine's
 * slot: index i sits at Routine_Base + 16 * i, and native_routine_at reverses this by decoding the
 * small field of the native instruction stored in the slot. call_native runs a routine and then
 * applies any fault-injected fixed result. open and close keep the descriptor table that
 * write_descriptor and descriptor_channel consult.
 */
#include "simtarget/native_routines.h"

#include <string>
#include <string_view>

#include "simtarget/instruction_set.h"
#include "simtarget/memory_map.h"
#include "simtarget/sim_target.h"
#include "simtarget/text_format.h"

namespace simtarget {
namespace {

// Failure is -1 as an unsigned word, the value the routines return on error.
constexpr uint32_t Failure = 0xFFFFFFFFu;

uint32_t fail_with(Sim_Target &t, uint32_t error) {
  t.errno_value = error;
  return Failure;
}

// Renders a text argument for the call log, quoted when readable, or with its address in decimal
// when it is not.
std::string text_argument(Sim_Target &t, uint32_t address) {
  auto text = t.memory.read_text(address);
  return text ? quoted(*text) : "<unreadable " + std::to_string(address) + ">";
}

uint32_t errno_get(Sim_Target &t, const Routine_Arguments &) {
  // A fixed errno, when one is set, hides the value that the routines record.
  return t.fixed_errno ? *t.fixed_errno : t.errno_value;
}

uint32_t io_def_path_set(Sim_Target &t, const Routine_Arguments &a) {
  auto path = t.memory.read_text(a[0]);
  // The call is logged before the address check, so a failing call still appears in routine_calls.
  t.routine_calls.push_back("ioDefPathSet(" + text_argument(t, a[0]) + ")");
  if (!path)
    return fail_with(t, Errno_Bad_Address);
  t.default_path = *path;
  return 0;
}

uint32_t host_add(Sim_Target &t, const Routine_Arguments &a) {
  t.routine_calls.push_back("hostAdd(" + text_argument(t, a[0]) + "," +
                            text_argument(t, a[1]) + ")");
  return 0;
}

uint32_t net_dev_create(Sim_Target &t, const Routine_Arguments &a) {
  t.routine_calls.push_back("netDevCreate(" + text_argument(t, a[0]) + "," +
                            text_argument(t, a[1]) + "," +
                            std::to_string(a[2]) + ")");
  return 0;
}

uint32_t io_global_std_get(Sim_Target &t, const Routine_Arguments &a) {
  // Only the three standard descriptors 0, 1 and 2 have global entries.
  if (a[0] > 2)
    return fail_with(t, Errno_Invalid);
  return static_cast<uint32_t>(t.global_std[a[0]]);
}

uint32_t io_global_std_set(Sim_Target &t, const Routine_Arguments &a) {
  if (a[0] > 2)
    return fail_with(t, Errno_Invalid);
  t.global_std[a[0]] = static_cast<int32_t>(a[1]);
  return 0;
}

uint32_t open_routine(Sim_Target &t, const Routine_Arguments &a) {
  auto path = t.memory.read_text(a[0]);
  if (!path)
    return fail_with(t, Errno_Bad_Address);
  const std::string_view prefix = "/vio/";
  std::optional<uint32_t> number;
  // Only "/vio/" followed by at most five digits opens a channel, so "/vio/3" gives channel 3. Any
  // other path fails with Errno_Not_Found.
  if (path->starts_with(prefix) && path->size() - prefix.size() <= 5)
    number = parse_digits(std::string_view(*path).substr(prefix.size()), 10);
  if (!number)
    return fail_with(t, Errno_Not_Found);
  const auto channel = static_cast<int32_t>(*number);
  // The new descriptor is the lowest number from 3 upward that is not in use, so closing 3 lets
  // the next open reuse it.
  int32_t fd = 3;
  while (t.descriptors.count(fd))
    ++fd;
  t.descriptors[fd] = Descriptor{channel};
  // Default-constructs a channel entry if it is missing and leaves an existing one untouched.
  t.channels[channel]; // the channel exists from now on
  return static_cast<uint32_t>(fd);
}

uint32_t close_routine(Sim_Target &t, const Routine_Arguments &a) {
  auto fd = static_cast<int32_t>(a[0]);
  // The standard descriptors 0 to 2 cannot be closed.
  if (fd < 3 || !t.descriptors.count(fd))
    return fail_with(t, Errno_Bad_Descriptor);
  t.descriptors.erase(fd);
  return 0;
}

uint32_t strlen_routine(Sim_Target &t, const Routine_Arguments &a) {
  auto text = t.memory.read_text(a[0]);
  if (!text)
    return fail_with(t, Errno_Bad_Address);
  return static_cast<uint32_t>(text->size());
}

uint32_t task_id_verify(Sim_Target &t, const Routine_Arguments &a) {
  Task *task = t.find_task(a[0]);
  // Scratch tasks are not reported as valid task ids.
  return task && !task->scratch ? 0 : Failure;
}

uint32_t succeed(Sim_Target &, const Routine_Arguments &) { return 0; }

uint32_t task_activate(Sim_Target &t, const Routine_Arguments &a) {
  Task *task = t.find_task(a[0]);
  if (!task)
    return Failure;
  task->suspended = false;
  return 0;
}

// The position in this table is the slot index, so inserting an entry moves every routine after it
// to a new address.
const Native_Routine routines[] = {
    {"errnoGet", errno_get},
    {"ioDefPathSet", io_def_path_set},
    {"hostAdd", host_add},
    {"netDevCreate", net_dev_create},
    {"ioGlobalStdGet", io_global_std_get},
    {"ioGlobalStdSet", io_global_std_set},
    {"open", open_routine},
    {"close", close_routine},
    {"strlen", strlen_routine},
    {"taskIdVerify", task_id_verify},
    {"cacheFlush", succeed},
    {"cacheInvalidate", succeed},
    {"cplusDtors", succeed},
    {"cplusXtorSet", succeed},
    {"taskActivate", task_activate},
};

} // namespace

const Native_Routine *native_routines(size_t *count) {
  *count = std::size(routines);
  return routines;
}

uint32_t native_routine_address(size_t index) {
  // Index 2 gives 0x1000 + 2 * 16 = 0x1020.
  return memory_map::Routine_Base +
         static_cast<uint32_t>(index) * memory_map::Routine_Slot;
}

const Native_Routine *native_routine_by_index(uint32_t index) {
  return index < std::size(routines) ? &routines[index] : nullptr;
}

const Native_Routine *native_routine_at(const Sim_Target &target,
                                        uint32_t address) {
  auto word = target.memory.read_word(address);
  if (!word)
    return nullptr;
  Decoded d = decode(*word);
  if (d.opcode != static_cast<uint8_t>(Opcode::Native))
    return nullptr;
  // An index past the table's end gives null.
  return native_routine_by_index(d.small);
}

uint32_t call_native(Sim_Target &t, const Native_Routine &routine,
                     const Routine_Arguments &args) {
  // The routine runs before the fixed result is checked, so its logging and other effects still
  // happen. Only the default path is restored, and only when the fixed result is -1.
  std::string path_before = t.default_path;
  uint32_t result = routine.run(t, args);
  auto fixed = t.faults.routine_results.find(std::string(routine.name));
  if (fixed == t.faults.routine_results.end())
    return result;
  if (fixed->second == Failure)
    t.default_path = path_before;
  return fixed->second;
}

std::optional<int32_t> descriptor_channel(Sim_Target &t, int32_t fd,
                                          bool *bad) {
  *bad = false;
  // Descriptors 0 to 2 are first redirected through the global table; if global_std[1] is 5,
  // writes to 1 go to descriptor 5.
  if (fd >= 0 && fd <= 2)
    fd = t.global_std[static_cast<size_t>(fd)];
  auto it = t.descriptors.find(fd);
  if (it == t.descriptors.end()) {
    *bad = true;
    return std::nullopt;
  }
  // A descriptor with no channel is the console, which is told apart from a closed descriptor by
  // *bad.
  return it->second.channel;
}

uint32_t write_descriptor(Sim_Target &t, int32_t fd, const uint8_t *data,
                          uint32_t count) {
  bool bad = false;
  auto channel = descriptor_channel(t, fd, &bad);
  if (bad)
    return fail_with(t, Errno_Bad_Descriptor);
  // Console bytes are appended directly, while a channel gets one VIO_WRITE event carrying the
  // bytes. A zero-length write posts no event yet still returns 0.
  if (!channel) {
    t.console_output.append(reinterpret_cast<const char *>(data), count);
  } else if (count != 0) {
    t.post_event("VIO_WRITE " + hex(static_cast<uint32_t>(*channel)),
                 std::vector<uint8_t>(data, data + count));
  }
  return count;
}

} // namespace simtarget
