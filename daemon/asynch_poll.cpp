/*
 * Keeps the asynchronous mode flag and the poll counter, and builds DMSG_ASYNCH_TARGET_MOTION
 * messages from what the target command layer answers to each poll.
 */
#include "daemon/asynch_poll.h"

#include <algorithm>
#include <array>

#include "commands/target_cmds.h"
#include "daemon/debug_messages.h"
#include "daemon/message_layouts.h"

namespace Asynch_Poll {

bool Asynch_Mode = false;
int32_t Poll_Count = 0;

void Enable_Asynch_Mode() { Asynch_Mode = true; }

int32_t Next_Reason() {
  ++Poll_Count;
  if (Poll_Count > 5) {
    Poll_Count = 1;
    return -1;
  }
  return 0;
}

Poll_Result Poll_Target(Debug_Message &buffer) {
  Debug_Message poll;
  Debug_Messages::Init_Body(poll, Debug_Messages::DMSG_ASYNCH_TARGET_MOTION);
  // The reason is counted even when the target has nothing, so empty polls advance the -1 cycle
  // too.
  int32_t reason = Next_Reason();
  std::array<char, Layout::Data_Bytes> data{};
  if (!Target_Cmds::Msg_From_Target(reason, data))
    return {0, false};
  // The message is assembled in a local buffer, so the caller's buffer stays untouched when
  // nothing is found.
  poll.Set(Layout::datm_why, reason);
  std::ranges::copy(data, poll.Area(Layout::datm_f8).begin());
  const std::size_t size =
      Debug_Messages::Body_Size(Debug_Messages::DMSG_ASYNCH_TARGET_MOTION);
  std::copy_n(poll.Data(), size, buffer.Data());
  return {static_cast<int32_t>(size), true};
}

} // namespace Asynch_Poll
