// A close that fails, for the reader's callers: the linker hands the test
// program's close to a wrapper (--wrap=close). Once armed for a file, the next
// close of a descriptor open on that file releases the descriptor, as a close
// that fails with EIO still does, and reports the failure.
#pragma once

#include <string>

namespace failing_close {

// The next close of a descriptor open on this file (which may not exist yet)
// fails with EIO.
void Arm(const std::string &path);
// How many closes failed since the last Arm.
int Failed();

} // namespace failing_close
