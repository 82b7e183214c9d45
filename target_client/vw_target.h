// The target-server client: every road from the host to the target.
//
// Plain functions over one set of module state per process. Results are
// 0 for success and -1 for failure unless a function says otherwise; texts
// are NUL-terminated; results come back through out-words passed by address.
// Every function runs on the main thread. Diagnostics go to standard output.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "common/target_event.h"
#include "wtx/wtx.h"

namespace Vw_Target {

// ------------------------------------------------------------ module state --

extern HWTX wtx_handle;
// A connection is attached (set by a successful vw_initialize, cleared by
// vw_quit).
extern bool is_attached;
// The handle is open and usable: false after vw_quit and after a failed
// vw_initialize. Client calls made while it is false return -1 and call
// nothing.
extern bool connection_open;
// The target name given to the first successful attach, kept whole for the
// download's re-attach.
extern std::string target_name_copy;
extern int32_t cpu_type;
extern int32_t main_task;
extern int32_t current_task;

// Test-only: the pause of each download before it reopens the connection,
// in milliseconds. 5000 in the programs; tests may shorten it.
extern int download_wait_ms;

// Forgets all module state (handle, tasks, console, breakpoint lists, the
// errnoGet address) without calling the target server. For tests that run
// several scenarios in one process.
void reset_module_state_for_tests();

// ------------------------------------------------------------- connection --

int32_t vw_initialize(const char *target_name);
int32_t vw_quit();
int32_t vw_get_target_config(int32_t ignored);
void print_cpu_type(int32_t wtx_cpu_type);

// ------------------------------------------- memory, symbols, routine calls --

int32_t vw_read_target_memory(uint32_t address, uint32_t *length, void *buffer);
int32_t vw_write_target_memory(uint32_t address, uint32_t length,
                               const void *buffer);
int32_t vw_get_symbol(const char *name, uint32_t *value);
// The name comes back cut to 1023 characters. next is -1 (all bits set)
// when no following symbol was found within 36 bytes.
int32_t vw_get_symbol_value(uint32_t address, std::string *name,
                            uint32_t *value, uint32_t *next);
int32_t vw_get_opcode(uint32_t *address, void *buffer);
int32_t vw_call_routine(uint32_t routine, uint32_t argument, const char *text);

int32_t call_target_routine(const char *name, uint32_t a, uint32_t b);
int32_t call_target_routine3(const char *name, uint32_t a, uint32_t b,
                             uint32_t c);
int32_t target_dbg_resume(int32_t task);
void target_dbg_suspend(int32_t task);
int32_t target_a_stop();
int32_t target_errno();
int32_t target_task_verify(int32_t task);
void spawn_target_routine(const char *name, uint32_t ignored);
int32_t target_cache_invalidate(uint32_t address, uint32_t length);
int32_t target_cache_flush(uint32_t address, uint32_t length);
int32_t target_cplus_dtors(const char *module_name);
int32_t target_cplus_xtor_set(uint32_t ignored);
int32_t break_on_task_activate(uint32_t ignored);
// The address of taskActivate once break_on_task_activate has found it.
extern uint32_t task_activate_address;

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

extern bool vio_ready;
extern int32_t vio_channel;
extern int32_t vio_fd;

// -------------------------------------------------- download and unload --

int32_t vw_download(const char *file, uint32_t *unused1, uint32_t *unused2,
                    uint32_t *unused3, uint32_t *text_start,
                    uint32_t *data_start, uint32_t *bss_start,
                    uint32_t *unused4);
int32_t vw_unload(const char *file);
int32_t vw_get_reloc_info(const char *file, uint32_t *text_start,
                          uint32_t *data_start, uint32_t *bss_start,
                          uint32_t *spare, uint32_t *text_size);
std::string base_name(const char *path);
// Reads a module's segment list into the start addresses of its text, data
// and bss (each out-word must be 0 on entry) and, when text_size is not null,
// the text size. A repeated or unknown segment kind is reported and gives -1.
int32_t scan_module_segments(const WTX_MODULE_INFO *info, uint32_t *text_start,
                             uint32_t *data_start, uint32_t *bss_start,
                             uint32_t *text_size);
int32_t print_undefined_symbols(const WTX_UNDEF_SYM *list);
void path_directory(const char *path, std::string *destination);

// ------------------------------------------------ task start and control --

int32_t vw_process_start(int32_t argc, const char *const *argv,
                         int32_t *task_id, int32_t stack_size);
int32_t vw_continue(uint32_t resume_pc, int32_t task);
int32_t vw_step(uint32_t resume_pc, int32_t task);
int32_t vw_stop_program(int32_t task);
int32_t vw_attach(int32_t task, const char *file, int32_t *task_out,
                  uint32_t *reserved, uint32_t *text_start,
                  uint32_t *data_start, uint32_t *bss_start);
int32_t vw_get_current_task(int32_t hint, int32_t *task_out);
int32_t vw_suspend_task(int32_t task);
int32_t vw_resume_task(int32_t task);
int32_t vw_send_input(const char *text);

// Operations with nothing to do: each returns 0 and writes nothing.
int32_t vw_detach(int32_t task);
int32_t vw_connect_to_socket(int32_t port, int32_t *socket);
int32_t vw_get_port_no(int32_t task, int32_t *port);
int32_t vw_set_io_mode(int32_t fd_a, int32_t fd_b, int32_t task,
                       int32_t output_is_tty);
int32_t vw_io_read(int32_t *a, int32_t *b, int32_t *c, int32_t task);
int32_t vw_io_write(int32_t task);
int32_t vw_io_flush(int32_t *count, int32_t task);
int32_t vw_free_memory(uint32_t address);
int32_t vw_verify_task(int32_t task);
int32_t vw_verify_user(int32_t a, int32_t b, int32_t c, int32_t d);
int32_t vw_get_start_address(uint32_t *address);

void suspend_other_tasks(int32_t task);
void resume_other_tasks(int32_t task);
void on_task_activate(int32_t task);

// ----------------------------------------------------------- target events --

// The third argument is the address of the interrupt-pending flag; it is
// not used here.
int32_t vw_wait_for_event(Target_Event *event, int32_t task,
                          const std::atomic<bool> *interrupt_pending);
int32_t vw_control_c_from_user(Target_Event *event, int32_t task);
int32_t parse_target_event(Target_Event *event, const WTX_EVENT_DESC *desc,
                           int32_t task);
void drain_target_events();

// ------------------------------------------------------------- breakpoints --

int32_t vw_set_breakpoint(uint32_t address, int32_t task,
                          uint32_t *instruction);
int32_t vw_remove_breakpoint(uint32_t address, uint32_t word, int32_t task);
int32_t vw_set_hw_breakpoint(uint32_t address, uint32_t second,
                             uint32_t third);
int32_t vw_remove_hw_breakpoint();
void register_task(int32_t task);
void free_all_tasks();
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

extern int32_t hw_breakpoint_id;

// ---------------------------------------------------------------- registers --

// block: 41 words in register-name order, raw (target byte order).
int32_t vw_read_target_registers(int32_t task, uint32_t *block);
uint32_t vw_read_register(int32_t task, int32_t number);
int32_t vw_write_target_register(int32_t number, uint32_t value, int32_t task);
// form: 264 bytes.
int32_t vw_read_fregs(uint8_t *form, int32_t task);
int32_t vw_write_funit_reg(int32_t number, uint32_t second,
                           const uint8_t *value, int32_t task);
void make_task_context(WTX_CONTEXT *context, int32_t task);
uint32_t read_fpscr(int32_t task);

} // namespace Vw_Target
