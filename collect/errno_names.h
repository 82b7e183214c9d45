// Error numbers of host calls as the transfer messages show them.
#pragma once

#include <string>

namespace Errno_Names {

// The C library's symbolic name of the error number ("ENOENT", "EACCES",
// and above 124 "ECANCELED" to "EHWPOISON"); a number without a name of its
// own (0, 41, 58, and every number the C library does not name) shows as
// "ERROR_" and its decimal digits.
std::string Name(int number);

} // namespace Errno_Names
