/*
 * Answers questions about debugger message kinds from the rows of message_kinds.def. Reply_Kind
 * expands those rows into a switch on the tag, Ack_Kind_Of adds a report for kinds that have no
 * reply, and Set_Status writes the status byte at the offset the kind gives.
 */
#include "daemon/ack_rules.h"

#include <string>

#include "common/prf_err.h"

namespace Ack_Rules {

namespace {

using namespace Debug_Messages;

constexpr std::nullopt_t NO_REPLY = std::nullopt;

// Each row becomes a case that answers its reply column; a tag that no row names falls out to no
// value.
std::optional<Message_Kind> Reply_Kind(int32_t tag) {
  switch (tag) {
#define DMSG_KIND(kind, tag, bytes, direction, status, reply, ...)             \
  case tag:                                                                    \
    return reply;
#include "daemon/message_kinds.def"
#undef DMSG_KIND
  }
  return std::nullopt;
}

} // namespace

int32_t Message_Size(const Debug_Message &message) {
  return Body_Size(message.Tag());
}

std::optional<Message_Kind> Ack_Kind_Of(int32_t tag) {
  std::optional<Message_Kind> reply = Reply_Kind(tag);
  if (!reply && Is_Kind(tag))
    Prf_Err::Put_CR("[internal] no msg to ack: " +
                    std::string(Kind_Image(tag)));
  return reply;
}

void Set_Status(Debug_Message &reply, int32_t status_word) {
  const int offset = Status_Offset(reply.Tag());
  if (offset >= 0)
    reply.Set(Byte_Field{static_cast<std::size_t>(offset)},
              status_word == 0 ? OK : ERR);
}

} // namespace Ack_Rules
