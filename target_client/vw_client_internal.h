// Helpers shared by the connection, memory, routine-call, working-directory,
// console and download files of the target-server client. Not for callers
// outside the client.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>

#include "wtx/wtx.h"

namespace Vw_Target {

// printf to standard output, then a line feed and a flush.
void print_line(const char *format, ...) __attribute__((format(printf, 1, 2)));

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

// Test hooks behind reset_module_state_for_tests().
void reset_routine_state_for_tests();
void reset_vio_state_for_tests();

} // namespace Vw_Target
