// Console text of the data collectors: plain lines on standard output,
// flushed at once so that they keep their place among the client's and the
// program's own output.
#pragma once

#include <string_view>

namespace Collect_Output {

// The text, leaving the line open.
void Put(std::string_view text);
// The text and a line end.
void Put_Line(std::string_view text);

} // namespace Collect_Output
