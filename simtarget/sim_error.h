// The failure that the simulator's inner layers raise; the entry points of
// the tool interface turn it into the handle's error code and text.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

#include "wtx/wtx.h"

namespace simtarget {

// Error codes that the simulated target server adds to the interface's own.
enum : WTX_ERROR_T {
  // A call failed because the target description asked for it.
  SIM_ERR_INJECTED_FAULT = 0x10101,
  // The target description could not be read or applied.
  SIM_ERR_BAD_DESCRIPTION = 0x10102,
  // The handle is not known to the simulated target server at all.
  SIM_ERR_INVALID_HANDLE = 0x10103,
};

class Sim_Error : public std::runtime_error {
public:
  Sim_Error(WTX_ERROR_T code, const std::string &text)
      : std::runtime_error(text), code_(code) {}
  WTX_ERROR_T code() const { return code_; }

private:
  WTX_ERROR_T code_;
};

} // namespace simtarget
