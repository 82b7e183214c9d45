// The debugger channel: one 512-byte block per message, replies written to
// descriptor 9, requests read from descriptor 8.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <sys/time.h>

#include "common/project_error.h"
#include "daemon/debug_message.h"

namespace Deb_Xmsgs {

// The input descriptor is not open, or cannot be registered.
ORVO_ERROR_KIND(DEB_XMSGS, CHANNEL_NOT_OPEN);

extern int32_t To_Deb_Fd;
extern int32_t From_Deb_Fd;

using Block = std::array<uint8_t, Block_Bytes>;

// Finds both descriptors (9 first) and registers the input one; raises
// CHANNEL_NOT_OPEN when that fails.
void Open_Channel();

// The message's bytes at the start of a zero block (its first 512 when it
// is longer), sent with send_to_deb.
void Send_Msg(const Debug_Message &message);
// Writes the whole block, going on after short writes and interruptions,
// and waiting while a non-blocking descriptor 9 cannot take more. A failure
// writes "deb_xmsgs.send_to_deb: unix.write: " and the system's message, and
// the block is lost.
void send_to_deb(const Block &block);

// Reads the next whole block into the buffer, under the I/O signal mask,
// going on after short reads and interruptions, and waiting while a
// non-blocking descriptor 8 has nothing to read. Gives 512; 0 at the end of
// input (also when it cuts a block short); -1 after a failed read, reported
// as "deb_xmsgs.receive_from_deb: unix.read: " and the system's message.
// In the asynchronous mode it can also give 504 for a target message.
int32_t receive_from_deb(Debug_Message &buffer);

// The read of the asynchronous mode: waits up to 1 second and 1 microsecond
// at a time for the input, polling the target between the waits.
int32_t asnych_read(Debug_Message &buffer);

// Whether the debugger has closed its end of the request channel, waiting
// up to the limit for that (under the I/O signal mask). Requests waiting in
// the channel are left unread. False in replay mode, where there is no
// channel: the call then only waits.
bool Requests_Ended(std::chrono::milliseconds limit);

// One wait for the descriptor to become readable within the time limit;
// an interruption goes on waiting for the time left. A failed wait writes
// "unix.select (receive_from_deb): " and the system's message and gives
// false.
bool Wait_Readable(int32_t descriptor, timeval limit);

} // namespace Deb_Xmsgs
