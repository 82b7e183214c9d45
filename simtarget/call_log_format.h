// How the call log writes the arguments of a call: numbers in decimal,
// texts quoted, records in braces with their words in order, and host
// pointers replaced by what they point to.
#pragma once

#include <cstdint>
#include <string>

#include "wtx/wtx.h"

namespace simtarget {

struct Sim_Target;

std::string log_text(const char *text);        // "..." or null
std::string log_context(const WTX_CONTEXT *c); // {3 1234 0} or null
std::string log_number(uint32_t value);
// The context-creation descriptor, its argument words each followed by the
// text at that address in target memory: [2097152:"a" 2097154:"bc"].
std::string log_context_desc(const WTX_CONTEXT_DESC *d, Sim_Target *target);

} // namespace simtarget
