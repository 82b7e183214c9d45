// What the parts of HOST_XRCOV share among themselves.
#pragma once

#include <string>

#include "collect/collect_output.h"

namespace Host_Xrcov {

// The simple name of the exception being handled: the part of a named
// error's full name after the last '.', else the exception's own text.
std::string Current_Exception_Name();

// Runs Body; an exception leaving it is announced as its simple name and
// " raised in " and the operation, then passed on unchanged.
template <class Body> void Announced(const char *operation, Body &&body) {
  try {
    body();
  } catch (...) {
    Collect_Output::Put_Line(Current_Exception_Name() + " raised in " +
                             operation);
    throw;
  }
}

} // namespace Host_Xrcov
