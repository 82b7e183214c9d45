// Plain console text on standard output, flushed as it is written so that it
// keeps its place among the client's lines and the program's relayed output.
// Each call goes out in one write, so that a line from another thread never
// lands inside it.
#pragma once

#include <string_view>

namespace Console_Output {

// The text, leaving the line open.
void Put(std::string_view text);
// The text and a line feed.
void Put_Line(std::string_view text);
// An empty line.
void New_Line();

} // namespace Console_Output
