// The one road from the target command layer to the target-server client:
// one operation per client function, with the same name, arguments and
// result (the table of vw_calls.h). Traced operations first write a line
// naming the call to the traffic log (Message_Log).
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "common/target_event.h"
#include "target_client/vw_calls.h"

namespace Vw_Binding {

#define VW_DECLARE(result, name, parameters, arguments, trace)                 \
  result name parameters;
VW_BINDING_CALLS(VW_DECLARE)
#undef VW_DECLARE

} // namespace Vw_Binding
