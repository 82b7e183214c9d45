#include "target_client/vw_binding.h"

#include "common/decimal_image.h"
#include "target_client/message_log.h"
#include "target_client/vw_target.h"

namespace Vw_Binding {

namespace {
void trace(const char *line) { Message_Log::Log_Line(line); }
} // namespace

int32_t vw_initialize(const char *target_name) {
  trace("vw_initialize()");
  return Vw_Target::vw_initialize(target_name);
}

int32_t vw_quit() {
  trace("vw_quit()");
  return Vw_Target::vw_quit();
}

int32_t vw_download(const char *file, uint32_t *unused1, uint32_t *unused2,
                    uint32_t *unused3, uint32_t *text_start,
                    uint32_t *data_start, uint32_t *bss_start,
                    uint32_t *unused4) {
  trace("vw_download()");
  const int32_t result =
      Vw_Target::vw_download(file, unused1, unused2, unused3, text_start,
                             data_start, bss_start, unused4);
  trace("vw_download() finished");
  return result;
}

int32_t vw_unload(const char *file) {
  trace("vw_unload()");
  return Vw_Target::vw_unload(file);
}

int32_t vw_get_reloc_info(const char *file, uint32_t *text_start,
                          uint32_t *data_start, uint32_t *bss_start,
                          uint32_t *spare, uint32_t *text_size) {
  trace("vw_get_reloc_info()");
  return Vw_Target::vw_get_reloc_info(file, text_start, data_start, bss_start,
                                      spare, text_size);
}

int32_t vw_read_target_memory(uint32_t address, uint32_t *length,
                              void *buffer) {
  trace("vw_read_target_memory()");
  return Vw_Target::vw_read_target_memory(address, length, buffer);
}

int32_t vw_write_target_memory(uint32_t address, uint32_t length,
                               const void *buffer) {
  trace("vw_write_target_memory()");
  return Vw_Target::vw_write_target_memory(address, length, buffer);
}

int32_t vw_get_symbol(const char *name, uint32_t *value) {
  trace("vw_get_symbol()");
  return Vw_Target::vw_get_symbol(name, value);
}

int32_t vw_get_symbol_value(uint32_t address, std::string *name,
                            uint32_t *value, uint32_t *next) {
  trace("vw_get_symbol_value()");
  return Vw_Target::vw_get_symbol_value(address, name, value, next);
}

// The line names the stack size: the address of the caller's task-id word
// would differ from run to run.
int32_t vw_process_start(int32_t argc, const char *const *argv,
                         int32_t *task_id, int32_t stack_size) {
  Message_Log::Log_Line("vw_process_start( " + Decimal_Image(stack_size) +
                        " )");
  const int32_t result =
      Vw_Target::vw_process_start(argc, argv, task_id, stack_size);
  Message_Log::Log_Line(" => " + Decimal_Image(result));
  return result;
}

int32_t vw_attach(int32_t task, const char *file, int32_t *task_out,
                  uint32_t *reserved, uint32_t *text_start,
                  uint32_t *data_start, uint32_t *bss_start) {
  trace("vw_attach()");
  return Vw_Target::vw_attach(task, file, task_out, reserved, text_start,
                              data_start, bss_start);
}

int32_t vw_step(uint32_t resume_pc, int32_t task) {
  trace("vw_step()");
  return Vw_Target::vw_step(resume_pc, task);
}

int32_t vw_continue(uint32_t resume_pc, int32_t task) {
  return Vw_Target::vw_continue(resume_pc, task);
}

int32_t vw_stop_program(int32_t task) {
  return Vw_Target::vw_stop_program(task);
}

int32_t vw_get_current_task(int32_t hint, int32_t *task_out) {
  trace("vw_get_current_task()");
  return Vw_Target::vw_get_current_task(hint, task_out);
}

int32_t vw_suspend_task(int32_t task) {
  return Vw_Target::vw_suspend_task(task);
}

int32_t vw_resume_task(int32_t task) { return Vw_Target::vw_resume_task(task); }

int32_t vw_detach(int32_t task) { return Vw_Target::vw_detach(task); }

int32_t vw_send_input(const char *text) {
  return Vw_Target::vw_send_input(text);
}

int32_t vw_set_io_mode(int32_t fd_a, int32_t fd_b, int32_t task,
                       int32_t output_is_tty) {
  return Vw_Target::vw_set_io_mode(fd_a, fd_b, task, output_is_tty);
}

int32_t vw_io_read(int32_t *a, int32_t *b, int32_t *c, int32_t task) {
  trace("vw_io_read()");
  return Vw_Target::vw_io_read(a, b, c, task);
}

int32_t vw_io_write(int32_t task) {
  trace("vw_io_write()");
  return Vw_Target::vw_io_write(task);
}

int32_t vw_io_flush(int32_t *count, int32_t task) {
  trace("vw_io_flush()");
  return Vw_Target::vw_io_flush(count, task);
}

int32_t vw_get_port_no(int32_t task, int32_t *port) {
  trace("vw_get_port_no()");
  return Vw_Target::vw_get_port_no(task, port);
}

int32_t vw_connect_to_socket(int32_t port, int32_t *socket) {
  trace("vw_connect_to_socket()");
  return Vw_Target::vw_connect_to_socket(port, socket);
}

int32_t vw_free_memory(uint32_t address) {
  trace("vw_free_memory()");
  return Vw_Target::vw_free_memory(address);
}

int32_t vw_wait_for_event(Target_Event *event, int32_t task,
                          const std::atomic<bool> *interrupt_pending) {
  return Vw_Target::vw_wait_for_event(event, task, interrupt_pending);
}

int32_t vw_control_c_from_user(Target_Event *event, int32_t task) {
  trace("vw_control_c_from_user()");
  return Vw_Target::vw_control_c_from_user(event, task);
}

int32_t vw_set_breakpoint(uint32_t address, int32_t task,
                          uint32_t *instruction) {
  trace("vw_set_breakpoint()");
  return Vw_Target::vw_set_breakpoint(address, task, instruction);
}

int32_t vw_remove_breakpoint(uint32_t address, uint32_t word, int32_t task) {
  trace("vw_remove_breakpoint()");
  return Vw_Target::vw_remove_breakpoint(address, word, task);
}

int32_t vw_set_hw_breakpoint(uint32_t address, uint32_t second,
                             uint32_t third) {
  trace("vw_set_hw_breakpoint()");
  return Vw_Target::vw_set_hw_breakpoint(address, second, third);
}

int32_t vw_remove_hw_breakpoint() {
  trace("vw_remove_hw_breakpoint()");
  return Vw_Target::vw_remove_hw_breakpoint();
}

int32_t vw_read_target_registers(int32_t task, uint32_t *block) {
  trace("vw_read_target_registers()");
  return Vw_Target::vw_read_target_registers(task, block);
}

uint32_t vw_read_register(int32_t task, int32_t number) {
  trace("vw_read_register()");
  return Vw_Target::vw_read_register(task, number);
}

int32_t vw_write_target_register(int32_t number, uint32_t value, int32_t task) {
  trace("vw_write_target_register()");
  return Vw_Target::vw_write_target_register(number, value, task);
}

int32_t vw_read_fregs(uint8_t *form, int32_t task) {
  trace("vw_read_fregs()");
  return Vw_Target::vw_read_fregs(form, task);
}

int32_t vw_write_funit_reg(int32_t number, uint32_t second,
                           const uint8_t *value, int32_t task) {
  trace("vw_write_funit_reg()");
  return Vw_Target::vw_write_funit_reg(number, second, value, task);
}

int32_t vw_get_target_config(int32_t ignored) {
  trace("vw_get_target_config()");
  return Vw_Target::vw_get_target_config(ignored);
}

int32_t vw_get_opcode(uint32_t *address, void *buffer) {
  trace("vw_get_opcode()");
  return Vw_Target::vw_get_opcode(address, buffer);
}

int32_t vw_call_routine(uint32_t routine, uint32_t argument, const char *text) {
  trace("vw_call_routine()");
  return Vw_Target::vw_call_routine(routine, argument, text);
}

int32_t vw_verify_user(int32_t a, int32_t b, int32_t c, int32_t d) {
  trace("vw_verify_user()");
  return Vw_Target::vw_verify_user(a, b, c, d);
}

int32_t vw_get_start_address(uint32_t *address) {
  trace("vw_get_start_address()");
  return Vw_Target::vw_get_start_address(address);
}

int32_t vw_verify_task(int32_t task) { return Vw_Target::vw_verify_task(task); }

} // namespace Vw_Binding
