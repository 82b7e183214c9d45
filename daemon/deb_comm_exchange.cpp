// Reading requests and writing replies, from and to the channel or, in
// replay mode, the replay file and the trace lines.
#include <string>

#include "common/decimal_image.h"
#include "daemon/ack_rules.h"
#include "daemon/asynch_poll.h"
#include "daemon/daemon_output.h"
#include "daemon/deb_comm.h"
#include "daemon/deb_xmsgs.h"
#include "daemon/debug_messages.h"
#include "daemon/message_layouts.h"
#include "daemon/replay_file.h"
#include "target_client/message_log.h"

namespace Deb_Comm {

using namespace Debug_Messages;

namespace {

// Writes the prefix followed by the kind's name, as in the replay trace lines "get: " and "put: ".
void Trace(const char *what, const Debug_Message &message) {
  Daemon_Output::Line(what + std::string(Kind_Image(message.Tag())));
}

// Reads and drops what the debugger sends up to and including its
// acknowledgement of an asynchronous message, or to the end of its input.
void Await_Asynch_Ack() {
  Debug_Message scratch;
  Init_Body(scratch, DMSG_HI_MOM);
  // Get_Msg overwrites the scratch tag; an answer of 0 or less, the end of input, also ends the
  // wait.
  while (Get_Msg(scratch) > 0)
    if (scratch.Tag() == DMSG_ASYNCH_ACK_FROM_DEB)
      return;
}

} // namespace

int32_t Get_Msg(Debug_Message &message) {
  if (Message_Log::Replay_Mode) {
    Replay_File::Read_Record(message);
    Trace("get: ", message);
    // In replay mode the count is the kind's body size, not a number of bytes received.
    return Ack_Rules::Message_Size(message);
  }
  return Deb_Xmsgs::receive_from_deb(message);
}

void Put_Msg(const Debug_Message &message) {
  if (Message_Log::Replay_Mode) {
    // Nothing reaches the debugger in replay mode, so no acknowledgement is awaited.
    Trace("put: ", message);
    return;
  }
  Deb_Xmsgs::Send_Msg(message);
  if (message.Tag() == DMSG_ASYNCH_TARGET_MOTION)
    Await_Asynch_Ack();
}

bool Asynch_Goes_On(const Debug_Message &message) {
  if (message.Tag() != DMSG_ASYNCH_TARGET_MOTION) {
    Daemon_Output::Line("[brelix internal] handling asynch_activity.");
    Daemon_Output::Line(
        "asynch msg returned by msg_from_target has a bad tag.");
    const int32_t tag = message.Tag();
    // An unknown tag is shown as its decimal value.
    Daemon_Output::Line("tag value is: " + (Is_Kind(tag)
                                                ? std::string(Kind_Image(tag))
                                                : Decimal_Image(tag)));
    throw Asynch::INTERNAL_ERROR();
  }
  const int32_t why = message.Get(Layout::datm_why);
  // 999 or a negative reason stops serving, 1000 and 1999 go on, and 2000 throws after its lines.
  if (why < 1000)
    return false;
  if (why < 2000)
    return true;
  Daemon_Output::Line("[brelix internal] handling asynch_activity.");
  // Text, not Line: this message ends without a line feed before the exception.
  Daemon_Output::Text("msg.datm_why (" + Decimal_Image(why) +
                      ") has a bad value, not in 0..1999");
  throw Asynch::INTERNAL_ERROR();
}

Asynch_Action HANDLE_ASYNCH(Debug_Message &message) {
  const Asynch_Poll::Poll_Result poll = Asynch_Poll::Poll_Target(message);
  if (!poll.Found) {
    Daemon_Output::Line("[brelix internal] asynch_activity raised, ");
    Daemon_Output::Line("but msg_from_target doesn't return a msg");
    throw Asynch::INTERNAL_ERROR();
  }
  // Count is the body size Poll_Target copied; the judgement may throw when the message is already
  // in the buffer.
  return {poll.Count, Asynch_Goes_On(message)};
}

} // namespace Deb_Comm
