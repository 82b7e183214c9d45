// The asynchronous mode: while the daemon waits for the debugger it polls the
// target command layer for asynchronous target messages. Nothing in this
// system switches it on but a target configuration that asks for it.
#pragma once

#include <cstdint>

#include "daemon/debug_message.h"

namespace Asynch_Poll {

extern bool Asynch_Mode;
// Polls since the last one that carried the reason code -1.
extern int32_t Poll_Count;

void Enable_Asynch_Mode();

// Counts one poll and gives its reason code: -1 on the sixth poll and on
// every fifth after it, 0 otherwise.
int32_t Next_Reason();

struct Poll_Result {
  int32_t Count;
  bool Found;
};

// One poll: with Found, the buffer holds the 504-byte
// DMSG_ASYNCH_TARGET_MOTION message of the target layer and Count is 504;
// otherwise the buffer is untouched.
Poll_Result Poll_Target(Debug_Message &buffer);

} // namespace Asynch_Poll
