// The daemon's own lines on standard output, each flushed at once so that
// they keep their order with the target's console output.
#pragma once

#include <string_view>

namespace Daemon_Output {

// The text and a line feed.
void Line(std::string_view text);
// The text alone.
void Text(std::string_view text);
// The text, ": " and the system's message for the current errno.
void System_Error(std::string_view text);

} // namespace Daemon_Output
