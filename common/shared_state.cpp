/*
 * Defines the shared run-time globals and their start values: idle, and no task (-1).
 */
#include "common/shared_state.h"

Shared_State_Record Shared_State;
std::atomic<Run_State_Kind> Run_State{IDLE};
int32_t Program_Task_Id = -1;
bool Use_Vio_Input = true;
int32_t Target_Socket = 0;
Target_Configuration_Record Target_Configuration;
