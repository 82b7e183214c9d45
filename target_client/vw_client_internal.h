// What the target-server client keeps for itself: its module state, the
// helpers its files share, and the operations that only the client and its
// tests call. Not for callers outside the client.
#pragma once

#include <chrono>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>

#include "common/target_event.h"
#include "target_client/client_output.h"
#include "target_client/vw_module_state.h"
#include "target_client/vw_target.h"
#include "wtx/wtx.h"

namespace Vw_Target {

// ----------------------------------------------------------------- helpers --

// printf to the client's output, then a line feed.
void print_line(const char *format, ...) __attribute__((format(printf, 1, 2)));

// Runs a call that gives something back to the target-server library (a
// record, an error handler) so that it never throws: releases run in
// destructors, also while an exception unwinds, and inside the download's
// error trap a failing call throws. A failed release changes nothing for the
// caller, so its failure goes no further; the library keeps its error text.
template <typename Release> void release_quietly(Release &&release) noexcept {
  try {
    release();
  } catch (...) {
  }
}

// Gives a record of the target-server library back, through the handle
// that gave it, when it goes out of scope.
struct Result_Release {
  HWTX handle;
  void operator()(void *record) const noexcept {
    release_quietly([&] { wtxResultFree(handle, record); });
  }
};
template <typename T> using Library_Record = std::unique_ptr<T, Result_Release>;

// Holds a record that the target-server library gave over wtx_handle (null
// stands for none).
template <typename T> Library_Record<T> hold(T *record) {
  return Library_Record<T>(record, Result_Release{wtx_handle});
}

// The value of the target symbol of that name, or nothing when the target
// does not know it.
std::optional<TGT_ADDR_T> find_symbol(const char *name);

// Calls the target routine at a known address with the arguments given.
// Gives false when the direct call itself failed; the routine's own result
// lands in *result.
bool direct_call(TGT_ADDR_T routine, std::initializer_list<uint32_t> args,
                 uint32_t *result);

// The result of the routine at a known address, or -1 when the direct call
// itself failed.
int32_t call_at(TGT_ADDR_T routine, std::initializer_list<uint32_t> args);

// Copies a text and its NUL into newly allocated target memory. Gives the
// target address, or 0 when the allocation or the write failed.
TGT_ADDR_T copy_text_to_target(const std::string &text);

// ------------------------------------------------------------- connection --

void print_cpu_type(int32_t wtx_cpu_type);

// ------------------------------------------------------ target routines --

int32_t call_target_routine(const char *name, uint32_t a, uint32_t b);
int32_t call_target_routine3(const char *name, uint32_t a, uint32_t b,
                             uint32_t c);
int32_t target_dbg_resume(int32_t task);
void target_dbg_suspend(int32_t task);
// Calls the program's run-time routine _a_stop, which ends the program's
// tasks; its result, none (after its line) when it could not be called.
std::optional<int32_t> run_time_stop();
int32_t target_a_stop();
int32_t target_errno();
int32_t target_task_verify(int32_t task);
void spawn_target_routine(const char *name, uint32_t ignored);
int32_t target_cache_invalidate(uint32_t address, uint32_t length);
int32_t target_cache_flush(uint32_t address, uint32_t length);
int32_t target_cplus_dtors(const char *module_name);
int32_t target_cplus_xtor_set(uint32_t ignored);
// Plants a breakpoint on the target's task activation and keeps its address
// in task_activate_address.
int32_t break_on_task_activate(uint32_t ignored);

// The debug replay helpers: a plain read, and an opener of "deb_2_ifce.dat1".
long debug_replay_read(int fd, void *buffer, unsigned long count);
int debug_replay_open();

// ------------------------------------- working directory, virtual console --

std::string host_cwd();
int32_t set_target_cwd(const char *host_path);
std::string read_boot_line();
int32_t boot_line_has_password();
void setup_vio();
void release_vio();

// -------------------------------------------------- download and unload --

std::string base_name(const char *path);
// Reads a module's segment list into the start addresses of its text, data
// and bss (each out-word must be 0 on entry) and, when text_size is not null,
// the text size. A repeated or unknown segment kind is reported and gives -1.
int32_t scan_module_segments(const WTX_MODULE_INFO *info, uint32_t *text_start,
                             uint32_t *data_start, uint32_t *bss_start,
                             uint32_t *text_size);
int32_t print_undefined_symbols(const WTX_UNDEF_SYM *list);
void path_directory(const char *path, std::string *destination);

// ------------------------------------------------------ the program's tasks --

// Whether the target server says that no task holds the id. A call that
// fails for any other reason tells nothing: the task may still be there.
bool task_gone(int32_t task);

void suspend_other_tasks(int32_t task);
void resume_other_tasks(int32_t task);
void on_task_activate(int32_t task);

// ----------------------------------------------------------- target events --

int32_t parse_target_event(Target_Event *event, const WTX_EVENT_DESC *desc,
                           int32_t task);
// How long a take of the events the target server holds (a program's stop,
// the look of a go) goes on while the program may still be sending: one
// that its stop could not end, or its run time could not hold, may send for
// ever. A program that can send no more (held by its run time, or ended
// with its exit still to come) is taken to the end of what it sent, however
// slowly the target server answers; past this time only for at most
// Earlier_Exit_Search_Limit events more, against a target server that never
// stops sending (another tool's task, while the exit was lost).
constexpr std::chrono::seconds Drain_Time_Limit{2};
// Takes the events the target server holds for the program being stopped
// until it has nothing pending, gives no answer, or the program still sends
// past Drain_Time_Limit (said in a line): console output is written, an
// exit is seen, the rest is dropped. tasks_ended: the program's run time
// has just ended its tasks, whose awaited exits are all still to come.
void drain_target_events(bool tasks_ended = false);
// How many events a start takes at most while it looks for an earlier
// task's exit under its new task's id.
constexpr int Earlier_Exit_Search_Limit = 100000;
// Called with a new start-up task's id before the task is set going. When an
// earlier start-up task had that id and its exit has not been seen, that
// exit may still be pending: the events the target server holds are taken
// (console output written, the rest dropped) until it comes or nothing is
// pending, so that it is never taken for the new task's end. Gives false,
// after its line, when the target server did not answer (the eventDesc
// message) or the exit is not among the first Earlier_Exit_Search_Limit
// events.
bool take_earlier_exit(int32_t task);

// ------------------------------------------------------------- breakpoints --

void register_task(int32_t task);
// Registers the program's new start-up task. The breakpoints recorded for
// the start-up task before it are the program's: they move to the new one.
void register_start_up_task(int32_t earlier, int32_t task);
void free_all_tasks();
// Deletes the eventpoints that a program's stop could not (free_all_tasks's,
// and the data breakpoint's); each one that the target server still does
// not delete is reported and kept. True when none is left.
bool delete_left_breakpoints();
bool break_listed(int32_t task, uint32_t address);
int32_t add_break_record(int32_t task, uint32_t address, int32_t id);
int32_t getBreakId(int32_t task, uint32_t address);
void unlink_break_record(int32_t task, uint32_t address);
void dump_break_list(int32_t task);
int32_t add_task_breakpoint(uint32_t address);
int32_t remove_task_breakpoint(uint32_t address);
// Copies main_task's breakpoints to another task, planting an eventpoint for
// each address that task does not list yet.
int32_t copy_task_breakpoints(int32_t to_task);

// ---------------------------------------------------------------- registers --

void make_task_context(WTX_CONTEXT *context, int32_t task);
uint32_t read_fpscr(int32_t task);

} // namespace Vw_Target
