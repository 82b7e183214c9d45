// The runner's own lines on standard output, flushed as they are written so
// that they keep their place among the program's relayed console output.
#pragma once

#include <string_view>

namespace Runner_Output {

// The text alone.
void Put(std::string_view text);
// The text and a line feed.
void Put_Line(std::string_view text);
// An empty line.
void New_Line();

} // namespace Runner_Output
