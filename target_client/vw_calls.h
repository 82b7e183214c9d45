// The client functions that the binding passes on, each said once: its
// result, name, parameters, the arguments as passed on, and what the binding
// writes to the traffic log:
//   TRACED    a line naming the call ("vw_quit()") before the call;
//   UNTRACED  nothing;
//   OWN_LINES lines of its own, written out in vw_binding.cpp.
// VW_BINDING_CALLS(X) expands X once per function, in this order.
#pragma once

// clang-format off
#define VW_BINDING_CALLS(X)                                                    \
  X(int32_t, vw_initialize, (const char *target_name), (target_name), TRACED)  \
  X(int32_t, vw_quit, (), (), TRACED)                                          \
  X(int32_t, vw_download,                                                      \
    (const char *file, uint32_t *unused1, uint32_t *unused2,                   \
     uint32_t *unused3, uint32_t *text_start, uint32_t *data_start,            \
     uint32_t *bss_start, uint32_t *unused4),                                  \
    (file, unused1, unused2, unused3, text_start, data_start, bss_start,       \
     unused4),                                                                 \
    OWN_LINES)                                                                 \
  X(int32_t, vw_unload, (const char *file), (file), TRACED)                    \
  X(int32_t, vw_get_reloc_info,                                                \
    (const char *file, uint32_t *text_start, uint32_t *data_start,             \
     uint32_t *bss_start, uint32_t *spare, uint32_t *text_size),               \
    (file, text_start, data_start, bss_start, spare, text_size), TRACED)       \
  X(int32_t, vw_read_target_memory,                                            \
    (uint32_t address, uint32_t *length, void *buffer),                        \
    (address, length, buffer), TRACED)                                         \
  X(int32_t, vw_write_target_memory,                                           \
    (uint32_t address, uint32_t length, const void *buffer),                   \
    (address, length, buffer), TRACED)                                         \
  X(int32_t, vw_get_symbol, (const char *name, uint32_t *value),               \
    (name, value), TRACED)                                                     \
  /* The name comes back cut to 1023 characters. next is -1 (all bits set)  */ \
  /* when no following symbol was found within 36 bytes.                    */ \
  X(int32_t, vw_get_symbol_value,                                              \
    (uint32_t address, std::string *name, uint32_t *value, uint32_t *next),    \
    (address, name, value, next), TRACED)                                      \
  X(int32_t, vw_process_start,                                                 \
    (int32_t argc, const char *const *argv, int32_t *task_id,                  \
     int32_t stack_size),                                                      \
    (argc, argv, task_id, stack_size), OWN_LINES)                              \
  X(int32_t, vw_attach,                                                        \
    (int32_t task, const char *file, int32_t *task_out, uint32_t *reserved,    \
     uint32_t *text_start, uint32_t *data_start, uint32_t *bss_start),         \
    (task, file, task_out, reserved, text_start, data_start, bss_start),       \
    TRACED)                                                                    \
  X(int32_t, vw_step, (uint32_t resume_pc, int32_t task), (resume_pc, task),   \
    TRACED)                                                                    \
  X(int32_t, vw_continue, (uint32_t resume_pc, int32_t task),                  \
    (resume_pc, task), UNTRACED)                                               \
  X(int32_t, vw_stop_program, (int32_t task), (task), UNTRACED)                \
  /* What the target server holds for a program being stopped: always 0.  */ \
  X(int32_t, vw_drain_target_events, (), (), UNTRACED)                         \
  /* What the target server holds for a program that stands, up to its     */ \
  /* first stop or exit: 0 with it in the record (filled as a wait fills   */ \
  /* it), -1 when none came.                                               */ \
  X(int32_t, vw_take_pending_event, (Target_Event *event, int32_t task),       \
    (event, task), UNTRACED)                                                   \
  X(int32_t, vw_get_current_task, (int32_t hint, int32_t *task_out),           \
    (hint, task_out), TRACED)                                                  \
  X(int32_t, vw_suspend_task, (int32_t task), (task), UNTRACED)                \
  X(int32_t, vw_resume_task, (int32_t task), (task), UNTRACED)                 \
  X(int32_t, vw_detach, (int32_t task), (task), UNTRACED)                      \
  X(int32_t, vw_send_input, (const char *text), (text), UNTRACED)              \
  X(int32_t, vw_set_io_mode,                                                   \
    (int32_t fd_a, int32_t fd_b, int32_t task, int32_t output_is_tty),         \
    (fd_a, fd_b, task, output_is_tty), UNTRACED)                               \
  X(int32_t, vw_io_read, (int32_t *a, int32_t *b, int32_t *c, int32_t task),   \
    (a, b, c, task), TRACED)                                                   \
  X(int32_t, vw_io_write, (int32_t task), (task), TRACED)                      \
  X(int32_t, vw_io_flush, (int32_t *count, int32_t task), (count, task),       \
    TRACED)                                                                    \
  X(int32_t, vw_get_port_no, (int32_t task, int32_t *port), (task, port),      \
    TRACED)                                                                    \
  X(int32_t, vw_connect_to_socket, (int32_t port, int32_t *socket),            \
    (port, socket), TRACED)                                                    \
  X(int32_t, vw_free_memory, (uint32_t address), (address), TRACED)            \
  /* The third argument, the interrupt-pending flag, is not used.           */ \
  X(int32_t, vw_wait_for_event,                                                \
    (Target_Event *event, int32_t task,                                        \
     const std::atomic<bool> *interrupt_pending),                              \
    (event, task, interrupt_pending), UNTRACED)                                \
  X(int32_t, vw_control_c_from_user, (Target_Event *event, int32_t task),      \
    (event, task), TRACED)                                                     \
  X(int32_t, vw_set_breakpoint,                                                \
    (uint32_t address, int32_t task, uint32_t *instruction),                   \
    (address, task, instruction), TRACED)                                      \
  X(int32_t, vw_remove_breakpoint,                                             \
    (uint32_t address, uint32_t word, int32_t task), (address, word, task),    \
    TRACED)                                                                    \
  X(int32_t, vw_set_hw_breakpoint,                                             \
    (uint32_t address, uint32_t second, uint32_t third),                       \
    (address, second, third), TRACED)                                          \
  X(int32_t, vw_remove_hw_breakpoint, (), (), TRACED)                          \
  /* block: 41 words in register-name order, raw (target byte order).       */ \
  X(int32_t, vw_read_target_registers, (int32_t task, uint32_t *block),        \
    (task, block), TRACED)                                                     \
  X(uint32_t, vw_read_register, (int32_t task, int32_t number),                \
    (task, number), TRACED)                                                    \
  X(int32_t, vw_write_target_register,                                         \
    (int32_t number, uint32_t value, int32_t task), (number, value, task),     \
    TRACED)                                                                    \
  /* form: 264 bytes.                                                       */ \
  X(int32_t, vw_read_fregs, (uint8_t *form, int32_t task), (form, task),       \
    TRACED)                                                                    \
  X(int32_t, vw_write_funit_reg,                                               \
    (int32_t number, uint32_t second, const uint8_t *value, int32_t task),     \
    (number, second, value, task), TRACED)                                     \
  /* Neither program calls the rest.                                        */ \
  X(int32_t, vw_get_target_config, (int32_t ignored), (ignored), TRACED)       \
  X(int32_t, vw_get_opcode, (uint32_t *address, void *buffer),                 \
    (address, buffer), TRACED)                                                 \
  X(int32_t, vw_call_routine,                                                  \
    (uint32_t routine, uint32_t argument, const char *text),                   \
    (routine, argument, text), TRACED)                                         \
  X(int32_t, vw_verify_user, (int32_t a, int32_t b, int32_t c, int32_t d),     \
    (a, b, c, d), TRACED)                                                      \
  X(int32_t, vw_get_start_address, (uint32_t *address), (address), TRACED)     \
  X(int32_t, vw_verify_task, (int32_t task), (task), UNTRACED)
// clang-format on
