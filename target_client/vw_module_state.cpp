/*
 * Defines the single module_state record and the download wait, and lets tests return both to
 * their start values.
 */
#include "target_client/vw_module_state.h"

#include "target_client/vw_target.h"

namespace Vw_Target {

Module_State module_state;

constexpr int Program_Download_Wait_Ms = 5000;
int download_wait_ms = Program_Download_Wait_Ms;

void reset_module_state_for_tests() {
  module_state = Module_State{};
  download_wait_ms = Program_Download_Wait_Ms;
}

} // namespace Vw_Target
