// Finding the debugger's two descriptors: 9 for replies, 8 for requests.
#pragma once

#include <cstdint>

namespace Deb_Channel {

// The socket fallback; -1 for ever, since no socket is opened.
extern int32_t deb_socket;

// 9 when it is open, else deb_socket after open_deb_socket.
int32_t debug_output_fd();
// 8 when it is open, else deb_socket after open_deb_socket.
int32_t debug_input_fd();
// Writes "open_deb_socket called" and opens nothing.
void open_deb_socket();

} // namespace Deb_Channel
