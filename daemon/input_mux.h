// The register of input descriptors by source; only the debugger's input is
// ever registered.
#pragma once

#include <cstdint>

namespace Input_Mux {

enum class Input_Source { ERROR, TIMEOUT, FROM_DEB, FROM_TDM, FROM_RDT };

// Records the descriptor of a source. Refuses the source ERROR and a
// descriptor outside 0 .. 30 (the read mask is one 32-bit word).
bool Register_Source(int32_t descriptor, Input_Source source);

// Bit n set for each registered descriptor n.
uint32_t Read_Mask();

} // namespace Input_Mux
