// The one road from the target command layer to the target-server client:
// one operation per client function, with the same name, arguments and
// result. Traced operations first write a line naming the call to the
// traffic log (Message_Log).
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "common/target_event.h"

namespace Vw_Binding {

int32_t vw_initialize(const char *target_name);
int32_t vw_quit();
int32_t vw_download(const char *file, uint32_t *unused1, uint32_t *unused2,
                    uint32_t *unused3, uint32_t *text_start,
                    uint32_t *data_start, uint32_t *bss_start,
                    uint32_t *unused4);
int32_t vw_unload(const char *file);
int32_t vw_get_reloc_info(const char *file, uint32_t *text_start,
                          uint32_t *data_start, uint32_t *bss_start,
                          uint32_t *spare, uint32_t *text_size);
int32_t vw_read_target_memory(uint32_t address, uint32_t *length, void *buffer);
int32_t vw_write_target_memory(uint32_t address, uint32_t length,
                               const void *buffer);
int32_t vw_get_symbol(const char *name, uint32_t *value);
int32_t vw_get_symbol_value(uint32_t address, std::string *name,
                            uint32_t *value, uint32_t *next);
int32_t vw_process_start(int32_t argc, const char *const *argv,
                         int32_t *task_id, int32_t stack_size);
int32_t vw_attach(int32_t task, const char *file, int32_t *task_out,
                  uint32_t *reserved, uint32_t *text_start,
                  uint32_t *data_start, uint32_t *bss_start);
int32_t vw_step(uint32_t resume_pc, int32_t task);
int32_t vw_continue(uint32_t resume_pc, int32_t task);
int32_t vw_stop_program(int32_t task);
int32_t vw_get_current_task(int32_t hint, int32_t *task_out);
int32_t vw_suspend_task(int32_t task);
int32_t vw_resume_task(int32_t task);
int32_t vw_detach(int32_t task);
int32_t vw_send_input(const char *text);
int32_t vw_set_io_mode(int32_t fd_a, int32_t fd_b, int32_t task,
                       int32_t output_is_tty);
int32_t vw_io_read(int32_t *a, int32_t *b, int32_t *c, int32_t task);
int32_t vw_io_write(int32_t task);
int32_t vw_io_flush(int32_t *count, int32_t task);
int32_t vw_get_port_no(int32_t task, int32_t *port);
int32_t vw_connect_to_socket(int32_t port, int32_t *socket);
int32_t vw_free_memory(uint32_t address);
int32_t vw_wait_for_event(Target_Event *event, int32_t task,
                          const std::atomic<bool> *interrupt_pending);
int32_t vw_control_c_from_user(Target_Event *event, int32_t task);
int32_t vw_set_breakpoint(uint32_t address, int32_t task,
                          uint32_t *instruction);
int32_t vw_remove_breakpoint(uint32_t address, uint32_t word, int32_t task);
int32_t vw_set_hw_breakpoint(uint32_t address, uint32_t second, uint32_t third);
int32_t vw_remove_hw_breakpoint();
int32_t vw_read_target_registers(int32_t task, uint32_t *block);
uint32_t vw_read_register(int32_t task, int32_t number);
int32_t vw_write_target_register(int32_t number, uint32_t value, int32_t task);
int32_t vw_read_fregs(uint8_t *form, int32_t task);
int32_t vw_write_funit_reg(int32_t number, uint32_t second,
                           const uint8_t *value, int32_t task);

// Bindings that neither program calls.
int32_t vw_get_target_config(int32_t ignored);
int32_t vw_get_opcode(uint32_t *address, void *buffer);
int32_t vw_call_routine(uint32_t routine, uint32_t argument, const char *text);
int32_t vw_verify_user(int32_t a, int32_t b, int32_t c, int32_t d);
int32_t vw_get_start_address(uint32_t *address);
int32_t vw_verify_task(int32_t task);

} // namespace Vw_Binding
