// Calls of target routines by name, and the small helpers built on them.

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <vector>

#include "target_client/vw_client_internal.h"

namespace Vw_Target {

namespace {

// The routine's result; none, after its line, when the routine is missing
// or the call itself failed.
std::optional<int32_t> call_named(const char *name,
                                  std::initializer_list<uint32_t> args,
                                  bool warn_when_missing) {
  // Without a connection the result is none and nothing is printed, whatever warn_when_missing
  // says.
  if (!connection_open)
    return std::nullopt;
  std::optional<TGT_ADDR_T> routine = find_symbol(name);
  if (!routine) {
    // call_target_routine passes true and call_target_routine3 passes false, so only the
    // two-argument calls report a missing routine.
    if (warn_when_missing)
      print_line("Orvo daemon: Warning: unable to find %s in symbol table.  "
                 "Call failed.",
                 name);
    return std::nullopt;
  }
  uint32_t result = 0;
  // A failed call is reported with the target server's message even when warn_when_missing is
  // false.
  if (!direct_call(*routine, args, &result)) {
    print_line("Orvo daemon: call to %s via wtxDirectCall failed.  Error "
               "Message: %s",
               name, wtxErrMsgGet(wtx_handle));
    return std::nullopt;
  }
  // The target's word is read as signed: 0xFFFFFFFF becomes -1, the same value call_by_name uses
  // for failure.
  return static_cast<int32_t>(result);
}

int32_t call_by_name(const char *name, std::initializer_list<uint32_t> args,
                     bool warn_when_missing) {
  // A missing routine, a failed call and a routine that returned -1 cannot be told apart here.
  return call_named(name, args, warn_when_missing).value_or(-1);
}

} // namespace

bool direct_call(TGT_ADDR_T routine, std::initializer_list<uint32_t> args,
                 uint32_t *result) {
  if (!connection_open)
    return false;
  // The list is copied into a vector so that wtxDirectCall gets contiguous words. An empty list
  // passes a count of 0 and a null pointer.
  const std::vector<uint32_t> words(args);
  return wtxDirectCall(wtx_handle, routine, result,
                       static_cast<uint32_t>(words.size()),
                       words.empty() ? nullptr : words.data()) == WTX_OK;
}

// This is like call_by_name, but takes an address already found and prints nothing when the call
// fails.
int32_t call_at(TGT_ADDR_T routine, std::initializer_list<uint32_t> args) {
  uint32_t result = 0;
  if (!direct_call(routine, args, &result))
    return -1;
  return static_cast<int32_t>(result);
}

int32_t call_target_routine(const char *name, uint32_t a, uint32_t b) {
  return call_by_name(name, {a, b}, true);
}

int32_t call_target_routine3(const char *name, uint32_t a, uint32_t b,
                             uint32_t c) {
  return call_by_name(name, {a, b, c}, false);
}

// program_held is cleared before the call, so it stays cleared even when the routine is missing or
// the call fails; the result is then -1.
int32_t target_dbg_resume(int32_t task) {
  program_held = false;
  return call_target_routine("_ada_dbg_resume", static_cast<uint32_t>(task), 0);
}

void target_dbg_suspend(int32_t task) {
  // Only a call that was made holds the program: without its run time's
  // routine, the program runs on.
  if (call_named("_ada_dbg_suspend", {static_cast<uint32_t>(task), 0}, true))
    program_held = true;
}

// Gives the routine's own result, or none when it is missing or the call failed. vw_stop_program
// uses has_value() to learn whether the run time's stop ran at all, which a -1 result could not
// tell it.
std::optional<int32_t> run_time_stop() {
  const std::optional<int32_t> result = call_named("_a_stop", {0, 0}, true);
  // The run time's stop has let go of whatever it held.
  if (result)
    program_held = false;
  return result;
}

// A missing routine, a failed call and a routine that returned -1 all give -1 here.
int32_t target_a_stop() { return run_time_stop().value_or(-1); }

int32_t target_errno() {
  // The reference writes into module state, so the address found once is kept for later calls. 0
  // means not looked up yet, and a failed lookup leaves it 0, so the next call looks again.
  TGT_ADDR_T &errno_get = module_state.errno_get_address;
  if (errno_get == 0) {
    std::optional<TGT_ADDR_T> found = find_symbol("errnoGet");
    if (!found)
      return -1;
    errno_get = *found;
  }
  uint32_t result = 0;
  // errnoGet takes no arguments, so direct_call passes a count of 0 and a null argument pointer.
  if (!direct_call(errno_get, {}, &result))
    return -1;
  return static_cast<int32_t>(result);
}

int32_t target_task_verify(int32_t task) {
  return call_target_routine("taskIdVerify", static_cast<uint32_t>(task), 0);
}

// The second argument is not used. A name not in the symbol table does nothing and prints nothing,
// and wtxFuncCall's result is not checked.
void spawn_target_routine(const char *name, uint32_t /*ignored*/) {
  std::optional<TGT_ADDR_T> routine = find_symbol(name);
  if (!routine)
    return;
  WTX_CONTEXT_DESC desc{};
  desc.contextType = WTX_CONTEXT_TASK;
  desc.name = "junk";
  desc.priority = 250;
  // 0x4000 is 16384 bytes of stack.
  desc.stackSize = 0x4000;
  desc.entry = *routine;
  wtxFuncCall(wtx_handle, &desc);
}

int32_t target_cache_invalidate(uint32_t address, uint32_t length) {
  // call_target_routine3 passes false for the warning, so a target without this routine fails
  // silently with -1.
  return call_target_routine3("cacheInvalidate", 0, address, length);
}

int32_t target_cache_flush(uint32_t address, uint32_t length) {
  return call_target_routine3("cacheFlush", 1, address, length);
}

int32_t target_cplus_dtors(const char *module_name) {
  // A null module name is sent as an empty text. copy_text_to_target gives 0 when the copy failed,
  // and the routine is then not called.
  const TGT_ADDR_T name = copy_text_to_target(module_name ? module_name : "");
  if (name == 0)
    return -1;
  return call_by_name("cplusDtors", {name}, true);
}

int32_t target_cplus_xtor_set(uint32_t /*ignored*/) {
  return call_by_name("cplusXtorSet", {}, true);
}

int32_t break_on_task_activate(uint32_t /*ignored*/) {
  std::optional<TGT_ADDR_T> routine = find_symbol("taskActivate");
  if (!routine)
    return -1;
  // The address goes into shared state before the breakpoint is set, so it is kept even when
  // vw_set_breakpoint fails.
  task_activate_address = *routine;
  uint32_t instruction = 0;
  // The breakpoint is set for main_task, and the instruction word it hands back is dropped.
  return vw_set_breakpoint(task_activate_address, main_task, &instruction);
}

int32_t vw_call_routine(uint32_t /*routine*/, uint32_t /*argument*/,
                        const char *text) {
  // Nothing is called on the target: the text goes to stderr and the result is always 1.
  std::fprintf(stderr, "%s called.\n", text ? text : "(null)");
  return 1;
}

long debug_replay_read(int fd, void *buffer, unsigned long count) {
  // read's result is passed on unchanged: -1 on error and 0 at end of file.
  return static_cast<long>(::read(fd, buffer, count));
}

int debug_replay_open() {
  // The name is relative to the process's working directory. On failure perror reports it and -1
  // is returned.
  const int fd = ::open("deb_2_ifce.dat1", O_RDONLY);
  if (fd == -1)
    std::perror("opening deb_2_ifce.dat1");
  return fd;
}

} // namespace Vw_Target
