// Software breakpoints of the program and the one data breakpoint.
#include "commands/target_cmds.h"
#include "commands/target_cmds_internal.h"
#include "target_client/vw_binding.h"

namespace Target_Cmds {

// The target hands back an instruction word here. Remove_Breakpoint takes that word with the same
// address, and both act on Program_Task_Id.
int32_t Set_Breakpoint(uint32_t address, uint32_t &instruction) {
  return Status_Of(
      Vw_Binding::vw_set_breakpoint(address, Program_Task_Id, &instruction));
}

int32_t Remove_Breakpoint(uint32_t address, uint32_t instruction) {
  return Status_Of(
      Vw_Binding::vw_remove_breakpoint(address, instruction, Program_Task_Id));
}

// No task is passed, unlike the software breakpoints, and Remove_Data_Breakpoint takes no address
// at all.
int32_t Set_Data_Breakpoint(uint32_t address, uint32_t second, uint32_t third) {
  return Status_Of(Vw_Binding::vw_set_hw_breakpoint(address, second, third));
}

int32_t Remove_Data_Breakpoint() {
  return Status_Of(Vw_Binding::vw_remove_hw_breakpoint());
}

} // namespace Target_Cmds
