/*
 * Picks each debugger descriptor by probing its fixed number with fstat, and falls back to
 * deb_socket when that descriptor is not open.
 */
#include "daemon/deb_channel.h"

#include <sys/stat.h>

#include "daemon/daemon_output.h"

namespace Deb_Channel {

int32_t deb_socket = -1;

namespace {

constexpr int32_t To_Debugger_Descriptor = 9;
constexpr int32_t From_Debugger_Descriptor = 8;

int32_t Find(int32_t descriptor) {
  struct stat status;
  if (fstat(descriptor, &status) == 0)
    return descriptor;
  // open_deb_socket opens nothing, so while the descriptor is closed, every call writes its line
  // again and answers -1.
  if (deb_socket == -1)
    open_deb_socket();
  return deb_socket;
}

} // namespace

int32_t debug_output_fd() { return Find(To_Debugger_Descriptor); }

int32_t debug_input_fd() { return Find(From_Debugger_Descriptor); }

void open_deb_socket() { Daemon_Output::Line("open_deb_socket called"); }

} // namespace Deb_Channel
