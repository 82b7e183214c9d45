// DEB_COMM: the request server of zentha. It opens the exchange with the
// debugger (the DMSG_HI_MOM handshake), serves the debugger's requests by
// target commands, and reports each stop of the target with DMSG_SIGNAL.
// Everything here runs on the main thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "common/project_error.h"
#include "common/target_event.h"
#include "daemon/debug_message.h"

namespace Deb_Comm {

// What the server tells the main flow after a series of requests.
enum Serve_Result : int32_t {
  // The exchange is over.
  DEB_COMM_FINISH = 0,
  // A request let the target run; wait for its next event.
  DEB_COMM_RESUME = 1,
  // An asynchronous target message went to the debugger; as RESUME.
  DEB_COMM_ASYNCH = 2,
};

// The version check of the handshake failed.
ORVO_ERROR_KIND(DEB_COMM, INTERNAL_ERROR);

namespace Asynch {
// HANDLE_ASYNCH found no message, a message of another kind, or a reason
// code of 2000 or more.
ORVO_ERROR_KIND(DEB_COMM.HANDLE_ASYNCH, INTERNAL_ERROR);
} // namespace Asynch

// -------------------------------------------------------------- state --

// Set by every DMSG_ATTACH; never cleared.
extern bool Attached;
// The full path of the file named by the last DMSG_LOAD_MEM.
extern std::optional<std::string> Program_Name;
// What the console steps last gave.
extern int32_t Console_Port;
extern int32_t Console_Socket;
// DMSG_KILL_PRCS has stopped the program and detached from the target.
extern bool Target_Released;

// What DMSG_KILL_PRCS does to the target: stops the program, unloads the
// file the last DMSG_LOAD_MEM named and detaches. Nothing without a program
// task.
void Release_Target();

// ---------------------------------------------------- entries of the flow --

// Opens the request source, initialises the target, sends the handshake
// reply and, when the target is ready, serves the first series of requests.
Serve_Result Initialize_And_Serve();
// Sends the stop report built from the event, then serves.
Serve_Result Report_Stop_And_Serve(const Target_Event &event);
// The fields of a DMSG_SIGNAL report, taken from the event.
void Set_Stop_Fields(Debug_Message &report, const Target_Event &event);
// Serves requests until one lets the target run, ends the exchange, or
// forwards an asynchronous target message.
Serve_Result Serve();
void Print_Banner();

// ------------------------------------------------------ message exchange --

// Reads the next request: the channel's byte count, or in replay mode the
// size of the kind read (after its "get: " line).
int32_t Get_Msg(Debug_Message &message);
// Sends one reply or report (in replay mode only its "put: " line); after a
// DMSG_ASYNCH_TARGET_MOTION it drops what the debugger sends up to its
// DMSG_ASYNCH_ACK_FROM_DEB.
void Put_Msg(const Debug_Message &message);

struct Asynch_Action {
  int32_t Count;
  // True: forward and go on serving; false: forward and stop serving.
  bool Go_On;
};
// Fills the buffer with the target's asynchronous message and judges it.
Asynch_Action HANDLE_ASYNCH(Debug_Message &message);
// The judgement alone, by datm_why: below 1000 stop, 1000 .. 1999 go on,
// else (or a message of another kind) Asynch::INTERNAL_ERROR after its lines.
bool Asynch_Goes_On(const Debug_Message &message);

// --------------------------------------------------- text of the requests --

// Index (1 .. length) of the text field's first NUL; its length when it has
// none.
std::size_t Nul_Index(const Debug_Message &request, Area_Field field);
// A name: characters 1 .. index - 1 (495 when there is no NUL).
std::string Name_Field(const Debug_Message &request, Area_Field field);
// A command: characters 1 .. index, the NUL included when there is one.
std::string Command_Field(const Debug_Message &request, Area_Field field);

} // namespace Deb_Comm
