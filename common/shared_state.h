// Run-time hand-over between the interrupt path, the event wait, the console
// relay and the main flows, with the current task, the console settings and
// the target description.
#pragma once

#include <atomic>
#include <cstdint>

#include "common/target_description.h"
#include "common/target_event.h"

enum Interrupt_Reason_Kind : uint8_t {
  NO_CONTROL_C = 0,
  PROCESS_SAVED_EVENT = 1,
  CONTINUE = 2,
};

struct Shared_State_Record {
  std::atomic<Interrupt_Reason_Kind> Interrupt_Reason{NO_CONTROL_C};
  bool Force_Download = false;
  std::atomic<bool> Interrupt_Pending{false};
  bool Exe_Data_Written = false;
  Target_Event Saved_Event{};
  Target_Event Stop_Information{};
  bool Verbose_Copy = false;
  // Written only by code that neither program calls; read by nothing.
  uint32_t Text_Base = 0;
  uint32_t Data_Base = 0;
};

extern Shared_State_Record Shared_State;

enum Run_State_Kind : uint8_t { IDLE = 0, LOADING = 1, RUNNING = 2 };
extern std::atomic<Run_State_Kind> Run_State;

// The current target task; -1 for none.
extern int32_t Program_Task_Id;
// The console relay's way of passing host input to the program.
extern bool Use_Vio_Input;
extern int32_t Target_Socket;

struct Target_Configuration_Record {
  int32_t Version = 0;
  uint32_t Breakpoint_Instruction = 0;
  int32_t Handshake_Word_1 = 0;
  int32_t Byte_Order_Code = LITTLE_ENDIAN_ORDER;
  int32_t Handshake_Word_2 = 0;
  uint8_t Handshake_Byte_1 = 0;
  uint8_t Handshake_Byte_2 = 0;
  uint8_t Spare_Byte_1 = 0;
  uint8_t Handshake_Byte_3 = 0;
  uint8_t Handshake_Byte_4 = 0;
  bool No_Forced_Download = false;
  Processor_Kind Processor = Processor_Kind::UNKNOWN;
  bool Asynchronous_Events = false;
  uint8_t Spare_Byte_2 = 0;
};

extern Target_Configuration_Record Target_Configuration;
