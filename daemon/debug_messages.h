// The vocabulary of the debugger protocol: the 106 message kinds with their
// tags, sizes, senders and defaults (message_kinds.def), and the creation of
// a message of a kind.
#pragma once

#include <cstdint>
#include <string_view>

#include "common/project_error.h"
#include "daemon/debug_message.h"

namespace Debug_Messages {

// The literal's value is its tag.
enum Message_Kind : int32_t {
#define DMSG_KIND(kind, tag, ...) kind = tag,
#include "daemon/message_kinds.def"
#undef DMSG_KIND
};

constexpr int Kind_Count = 106;

enum class Direction { TO_DAEMON, TO_DEBUGGER, BOTH, NEITHER };

// A tag that names none of the 106 kinds.
ORVO_ERROR_KIND(DEBUG_MESSAGES, INVALID_KIND);

// Whether the tag names a kind.
bool Is_Kind(int32_t tag);
// 0 .. 105; INVALID_KIND for other tags.
int Position_Of(int32_t tag);

// The message size of the kind, tag included; INVALID_KIND for other tags.
int32_t Body_Size(int32_t tag);
// Body_Size of the tag at byte 0 of the message.
int32_t Record_Body_Size(const Debug_Message &message);
// Writes the tag and the kind's defaults (its status byte OK, and the fields
// of the table's last column); leaves every other byte as it was. An invalid
// tag writes nothing and raises INVALID_KIND.
void Init_Body(Debug_Message &message, int32_t tag);

// The literal's name ("DMSG_READ_MEM"); INVALID_KIND for other tags.
std::string_view Kind_Image(int32_t tag);
Direction Direction_Of(int32_t tag);
// Offset of the kind's status byte; -1 when it has none.
int Status_Offset(int32_t tag);

} // namespace Debug_Messages
