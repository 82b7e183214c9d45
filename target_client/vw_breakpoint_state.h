// Test hook for the breakpoint bookkeeping of the target-server client.
#pragma once

namespace Vw_Target {

// Forgets the breakpoint task list, its break records and the hardware
// breakpoint id without calling the target server.
void reset_breakpoint_state_for_tests();

} // namespace Vw_Target
