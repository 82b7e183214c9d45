// Watches the sizes of the test program's allocations, so a test can show
// that a forged size in a file never turns into a huge allocation.
#pragma once

#include <cstddef>

namespace allocation_watch {
// Forgets the allocations made so far.
void reset();
// The largest single allocation since the last reset.
std::size_t largest();
} // namespace allocation_watch
