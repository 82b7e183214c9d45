// The target-server client: every road from the host to the target. Its
// callers see the functions that the binding passes on (vw_calls.h); what
// the client keeps for itself is in vw_client_internal.h.
//
// Plain functions over one set of module state per process. Results are
// 0 for success and -1 for failure unless a function says otherwise; texts
// are NUL-terminated; results come back through out-words passed by address.
// Every function runs on the main thread. Console output goes through the
// client's output sink (client_output.h), standard output by default.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "common/target_event.h"
#include "target_client/vw_calls.h"

namespace Vw_Target {

#define VW_DECLARE(result, name, parameters, arguments, trace)                 \
  result name parameters;
VW_BINDING_CALLS(VW_DECLARE)
#undef VW_DECLARE

// ------------------------------------------------------------ for tests --

// The pause of each download before it reopens the connection, in
// milliseconds: 5000 in the programs; tests may shorten it.
extern int download_wait_ms;

// Forgets all module state (handle, tasks, console, breakpoint lists, the
// routine addresses found) without calling the target server, and gives
// download_wait_ms its program value again. For tests that run several
// scenarios in one process.
void reset_module_state_for_tests();

} // namespace Vw_Target
