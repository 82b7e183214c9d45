// A write that either writes everything or says why not.
#pragma once

#include <cstddef>

// Writes all Count bytes to the descriptor, going on after short and
// interrupted writes, with at most Largest_Call bytes per write call. A
// write that would block (a descriptor that a parent left non-blocking)
// waits until the descriptor can take more, as a blocking write would. 0
// when everything was written, else the error number of the failed call
// (EIO for a call that took nothing).
int Write_All(int fd, const void *data, std::size_t count,
              std::size_t largest_call = std::size_t(-1));
