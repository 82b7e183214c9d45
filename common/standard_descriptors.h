// Descriptors 0, 1 and 2 as a parent handed them over, kept apart from the
// descriptors the program opens itself.
#pragma once

namespace Standard_Descriptors {

// Makes sure descriptors 0, 1 and 2 are open, so that no descriptor the
// program opens later takes one of their numbers (the output would go into
// it, or the input come from it). Each closed one is given "/dev/null"
// opened for reading only, which keeps it behaving as closed where it
// matters: reading it finds the end of the input at once, and writing it
// fails with EBADF. Called first in main, before anything opens a
// descriptor. Where "/dev/null" cannot be opened, the program goes on
// without the stand-in.
void Keep_Open() noexcept;

} // namespace Standard_Descriptors
