// A write that either writes everything or says why not, and the wait that
// a call on a non-blocking descriptor makes instead of failing.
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

// Whether a call that failed with the error number would have blocked.
bool Would_Block(int error);

// Waits, for as long as it takes and without using the processor, until the
// descriptor is ready for the poll events (POLLIN or POLLOUT), going on
// after interruptions. A descriptor at its end or in error counts as ready:
// the next call says which. 0, or the error number of a wait that failed.
int Wait_Ready(int fd, short events);
