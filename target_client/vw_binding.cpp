/*
 * Expands the VW_BINDING_CALLS table once with VW_DEFINE, whose trace column picks one of three
 * macros by token pasting. TRACED logs "name()" and then forwards to the Vw_Target function of the
 * same name, UNTRACED only forwards, and OWN_LINES defines nothing. The two functions written out
 * below log a line before and after forwarding.
 */
#include "target_client/vw_binding.h"

#include "common/decimal_image.h"
#include "target_client/message_log.h"
#include "target_client/vw_target.h"

namespace Vw_Binding {

// #name turns the call's name into a literal that joins "()" into one string.
#define VW_DEFINE_TRACED(result, name, parameters, arguments)                  \
  result name parameters {                                                     \
    Message_Log::Log_Line(#name "()");                                         \
    return Vw_Target::name arguments;                                          \
  }
#define VW_DEFINE_UNTRACED(result, name, parameters, arguments)                \
  result name parameters { return Vw_Target::name arguments; }
#define VW_DEFINE_OWN_LINES(result, name, parameters, arguments)
#define VW_DEFINE(result, name, parameters, arguments, trace)                  \
  VW_DEFINE_##trace(result, name, parameters, arguments)

VW_BINDING_CALLS(VW_DEFINE)

int32_t vw_download(const char *file, uint32_t *unused1, uint32_t *unused2,
                    uint32_t *unused3, uint32_t *text_start,
                    uint32_t *data_start, uint32_t *bss_start,
                    uint32_t *unused4) {
  Message_Log::Log_Line("vw_download()");
  const int32_t result =
      Vw_Target::vw_download(file, unused1, unused2, unused3, text_start,
                             data_start, bss_start, unused4);
  Message_Log::Log_Line("vw_download() finished");
  return result;
}

// The line names the stack size: the address of the caller's task-id word
// would differ from run to run.
int32_t vw_process_start(int32_t argc, const char *const *argv,
                         int32_t *task_id, int32_t stack_size) {
  Message_Log::Log_Line("vw_process_start( " + Decimal_Image(stack_size) +
                        " )");
  const int32_t result =
      Vw_Target::vw_process_start(argc, argv, task_id, stack_size);
  // The result is logged on its own line after the call returns.
  Message_Log::Log_Line(" => " + Decimal_Image(result));
  return result;
}

} // namespace Vw_Binding
