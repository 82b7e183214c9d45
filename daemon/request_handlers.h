// The request server's handlers, one per served request kind, as the kind
// table (message_kinds.def) names them. A handler fills the reply, which the
// serving loop then sends, or ends the turn with a result of its own (and
// then nothing is sent for it).
#pragma once

#include <optional>

#include "daemon/deb_comm.h"
#include "daemon/debug_message.h"

namespace Deb_Comm::Handlers {

using Turn_End = std::optional<Serve_Result>;
using Handler = Turn_End (*)(Debug_Message &request, Debug_Message &reply);

// The most bytes a DMSG_USAGE_CHECK may ask to check.
constexpr int32_t Usage_Check_Cap = 16 * 1024 * 1024;

// Breakpoints, registers, memory, symbols and the single-command requests.
Turn_End Serve_Setbrk(Debug_Message &request, Debug_Message &reply);
Turn_End Serve_Rembrk(Debug_Message &request, Debug_Message &reply);
Turn_End Serve_Setdatabrk(Debug_Message &request, Debug_Message &reply);
Turn_End Serve_Rem_Databrk(Debug_Message &request, Debug_Message &reply);
Turn_End Serve_Read_Reg(Debug_Message &request, Debug_Message &reply);
Turn_End Serve_Read_Preg(Debug_Message &request, Debug_Message &reply);
Turn_End Serve_Read_Freg(Debug_Message &request, Debug_Message &reply);
Turn_End Serve_Write_Reg(Debug_Message &request, Debug_Message &reply);
Turn_End Serve_Write_Freg(Debug_Message &request, Debug_Message &reply);
Turn_End Serve_Write_Regs(Debug_Message &request, Debug_Message &reply);
Turn_End Serve_Write_Fregs(Debug_Message &request, Debug_Message &reply);
Turn_End Serve_Read_Mem(Debug_Message &request, Debug_Message &reply);
Turn_End Serve_Write_Mem(Debug_Message &request, Debug_Message &reply);
Turn_End Serve_Fill_Mem(Debug_Message &request, Debug_Message &reply);
Turn_End Serve_Usage_Check(Debug_Message &request, Debug_Message &reply);
Turn_End Serve_Passthru(Debug_Message &request, Debug_Message &reply);
Turn_End Serve_Get_Reloc_Info(Debug_Message &request, Debug_Message &reply);
Turn_End Serve_Get_Symbol(Debug_Message &request, Debug_Message &reply);
Turn_End Serve_Get_Symbol_For_Value(Debug_Message &request,
                                    Debug_Message &reply);
Turn_End Serve_Read_Task_Info(Debug_Message &request, Debug_Message &reply);
Turn_End Serve_Xio(Debug_Message &request, Debug_Message &reply);
Turn_End Serve_Asynch_Target_Motion(Debug_Message &request,
                                    Debug_Message &reply);

// Programs and tasks.
Turn_End Serve_Load_Mem(Debug_Message &request, Debug_Message &reply);
Turn_End Serve_Process_Start(Debug_Message &request, Debug_Message &reply);
Turn_End Serve_Attach(Debug_Message &request, Debug_Message &reply);
Turn_End Serve_Detach(Debug_Message &request, Debug_Message &reply);
Turn_End Serve_Reg_Arg(Debug_Message &request, Debug_Message &reply);
Turn_End Serve_Delete_Prog(Debug_Message &request, Debug_Message &reply);
Turn_End Serve_Task_Suspend(Debug_Message &request, Debug_Message &reply);
Turn_End Serve_Task_Resume(Debug_Message &request, Debug_Message &reply);
Turn_End Serve_Get_Current_Task(Debug_Message &request, Debug_Message &reply);
Turn_End Serve_Reset(Debug_Message &request, Debug_Message &reply);
Turn_End Serve_Kill_Prcs(Debug_Message &request, Debug_Message &reply);
Turn_End Serve_Do_Go(Debug_Message &request, Debug_Message &reply);
Turn_End Serve_Do_Step(Debug_Message &request, Debug_Message &reply);

// The handler of a request kind; null for a kind that is not served.
Handler Handler_Of(int32_t tag);

} // namespace Deb_Comm::Handlers
