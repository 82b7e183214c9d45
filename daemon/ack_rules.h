// The pairing of the debugger's requests with their reply kinds, the status
// byte of replies, and the size of a message.
#pragma once

#include <cstdint>
#include <optional>

#include "daemon/debug_message.h"
#include "daemon/debug_messages.h"

// The status byte of a reply.
enum Ack_Status : uint8_t { ERR = 0xFF, OK = 0 };

namespace Ack_Rules {

// Body_Size of the message's kind; reads the tag only.
int32_t Message_Size(const Debug_Message &message);

// The reply kind of a request kind. For a kind that is no request it writes
// "[internal] no msg to ack: " and the kind's name, ended by a carriage
// return, and gives no value; for a tag that names no kind it gives no value
// silently.
std::optional<Debug_Messages::Message_Kind> Ack_Kind_Of(int32_t tag);

// Sets the reply's status byte, at the place its kind has it: OK for a
// status word of 0, ERR otherwise. A kind without a status byte is left as
// it is.
void Set_Status(Debug_Message &reply, int32_t status_word);

} // namespace Ack_Rules
