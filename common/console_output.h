// Plain console text on standard output, flushed as it is written so that it
// keeps its place among the client's lines and the program's relayed output.
// Each call goes out in one write, so that a line from another thread never
// lands inside it. Every writer of standard output writes here, or flushes
// its stdio text here, so that the first write that failed is known at the
// program's end.
#pragma once

#include <string_view>

namespace Console_Output {

// The text, leaving the line open.
void Put(std::string_view text);
// The text and a line feed.
void Put_Line(std::string_view text);
// An empty line.
void New_Line();

// Writes out what stdio still holds for standard output; gives what fflush
// gave.
int Flush();
// Flushes stdio's standard output, then gives the error number of the first
// write to standard output that failed, 0 when none failed. A failure that
// stdio remembers without its reason (a write made inside printf) counts as
// EIO.
int First_Failure();

} // namespace Console_Output
