// The writes to standard output that do not go through the console lines,
// and the first write to standard output that failed. Every writer of
// standard output writes here or notes its failures here, so that a program
// can tell at its end whether all of its output was written.
#pragma once

#include <cstddef>
#include <string_view>

namespace Stdout_Writes {

// Writes all Count bytes to descriptor 1, bypassing stdio's buffer.
void Write(const void *data, std::size_t count);
// Writes the text through stdio's standard output and flushes it.
void Put(std::string_view text);
// Flushes stdio's standard output; gives what fflush gave.
int Flush();
// Notes a write to standard output that failed with the error number. Only
// the first failure is kept.
void Note_Failure(int error);
// Flushes stdio's standard output, then gives the error number of the first
// failed write, 0 when none failed. A failure that stdio remembers without
// its reason (a write made inside printf) counts as EIO.
int First_Failure();

} // namespace Stdout_Writes
