// The opening of the exchange (the DMSG_HI_MOM handshake) and the stop
// reports (DMSG_SIGNAL).
#include "commands/target_cmds.h"
#include "commands/target_console.h"
#include "common/shared_state.h"
#include "daemon/asynch_poll.h"
#include "daemon/daemon_output.h"
#include "daemon/deb_comm.h"
#include "daemon/deb_xmsgs.h"
#include "daemon/debug_messages.h"
#include "daemon/message_layouts.h"
#include "daemon/replay_file.h"
#include "target_client/message_log.h"

namespace Deb_Comm {

namespace {

using namespace Layout;

// Configuration versions newer than this are not understood.
constexpr int32_t Newest_Version = 10;

// Handshake status sent in dhm_init_status. READY (0) lets serving begin. Any other value makes
// the daemon send the reply and finish without serving.
enum Init_Status : int32_t {
  READY = 0,
  HARDWARE_NOT_RESPONDING = 1,
  TDM_NOT_RESPONDING = 2,
  TDM_DOWNLOAD_FAILED = 3,
  OTHER_FAILURE = 4,
};

// User_Interrupt is set up in both modes. Live mode opens the debugger channel. Replay mode opens
// the record file instead, and a failure there prints a blank line and a message and rethrows, so
// no handshake reply is ever sent.
void Open_Request_Source() {
  User_Interrupt::Initialize();
  if (!Message_Log::Replay_Mode) {
    Deb_Xmsgs::Open_Channel();
    return;
  }
  try {
    Replay_File::Open_Record_File();
  } catch (const Replay_File::NAME_ERROR &) {
    Daemon_Output::Line("");
    Daemon_Output::Line("Cannot find 'from_deb.dat' [NAME_ERROR]");
    throw;
  } catch (const Replay_File::USE_ERROR &) {
    Daemon_Output::Line("");
    Daemon_Output::Line("cannot open from_deb.dat [USE_ERROR]");
    throw;
  }
}

// The target initialisation, as a handshake status.
Init_Status Initialize_Target() {
  // Each Tdm_Except kind is caught before std::exception and keeps its own status. Any other
  // std::exception becomes OTHER_FAILURE, and an exception not derived from std::exception passes
  // on to the caller.
  try {
    Target_Cmds::Initialize(Target_Configuration);
    return READY;
  } catch (const Tdm_Except::HARDWARE_NOT_RESPONDING &) {
    return HARDWARE_NOT_RESPONDING;
  } catch (const Tdm_Except::TDM_NOT_RESPONDING &) {
    return TDM_NOT_RESPONDING;
  } catch (const Tdm_Except::TDM_DOWNLOAD_FAILED &) {
    return TDM_DOWNLOAD_FAILED;
  } catch (const std::exception &) {
    return OTHER_FAILURE;
  }
}

// Runs only after a READY initialisation, so these fields are sent only when the target answered.
void Copy_Configuration(Debug_Message &reply) {
  const Target_Configuration_Record &config = Target_Configuration;
  reply.Set(dhm_cfg_version, config.Version);
  reply.Set(dhm_f16, config.Handshake_Word_1);
  reply.Set(dhm_f20, config.Handshake_Word_2);
  reply.Set(dhm_byte_order, config.Byte_Order_Code);
  reply.Set(dhm_break_insn,
            static_cast<int32_t>(config.Breakpoint_Instruction));
  reply.Set(dhm_processor, static_cast<uint8_t>(config.Processor));
  reply.Set(dhm_b41, config.Handshake_Byte_1);
  reply.Set(dhm_b42, config.Handshake_Byte_2);
  reply.Set(dhm_b43, config.Handshake_Byte_4);
  reply.Set(dhm_b44, config.Handshake_Byte_3);
}

} // namespace

// Prints only when the daemon is verbose.
void Print_Banner() {
  if (!Message_Log::Daemon_Verbose)
    return;
  Daemon_Output::Line("");
  Daemon_Output::Line("this is brelix!");
  Daemon_Output::Line("");
}

// The reply is prepared first and sent only at the end. A configuration version above
// Newest_Version (11 against 10, say) throws INTERNAL_ERROR before the target is touched and
// before any reply is sent.
Serve_Result Initialize_And_Serve() {
  Debug_Message reply;
  Debug_Messages::Init_Body(reply, Debug_Messages::DMSG_HI_MOM);
  Print_Banner();
  Open_Request_Source();
  Target_Console::Save_Terminal();
  reply.Set(dhm_b46, 0);
  reply.Set(dhm_f28, 0);
  reply.Set(dhm_f32, 0);
  reply.Set(dhm_init_status, READY);
  if (Target_Configuration.Version > Newest_Version) {
    Daemon_Output::Line("target_cmds is out of date with respect");
    Daemon_Output::Line("to dmsg_version!");
    throw INTERNAL_ERROR();
  }
  reply.Set(dhm_f4, 8);

  // Replaces the READY preset with the real outcome.
  const Init_Status status = Initialize_Target();
  reply.Set(dhm_init_status, status);
  if (status == READY)
    Copy_Configuration(reply);

  // Asynchronous mode is enabled and reported whatever the status.
  const bool asynch = Target_Configuration.Asynchronous_Events;
  if (asynch)
    Asynch_Poll::Enable_Asynch_Mode();
  reply.Set(dhm_asynch, asynch ? 1 : 0);

  if (status != READY)
    Daemon_Output::Line("brelix exiting");
  else if (Message_Log::Daemon_Verbose)
    Daemon_Output::Line("initialized ok");
  Put_Msg(reply);
  Daemon_Output::Line("");
  // A failed initialisation still gets its reply sent before the daemon finishes without serving.
  if (status != READY)
    return DEB_COMM_FINISH;
  return Serve();
}

// One dsig_word is set for each element of Extra, so the number of extra words follows the event.
void Set_Stop_Fields(Debug_Message &report, const Target_Event &event) {
  report.Set(dsig_pc, static_cast<int32_t>(event.Pc));
  report.Set(dsig_code, event.Code);
  report.Set(dsig_kind, event.Kind);
  for (std::size_t i = 0; i < event.Extra.size(); ++i)
    report.Set(dsig_word(i), static_cast<int32_t>(event.Extra[i]));
  report.Set(dsig_insn, static_cast<int32_t>(event.Instruction));
}

// The stop report is sent unprompted, and serving then goes on, with Serve's result passed back.
Serve_Result Report_Stop_And_Serve(const Target_Event &event) {
  Debug_Message report;
  Debug_Messages::Init_Body(report, Debug_Messages::DMSG_SIGNAL);
  Set_Stop_Fields(report, event);
  Put_Msg(report);
  return Serve();
}

} // namespace Deb_Comm
