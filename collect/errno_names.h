// Error numbers of host calls as the transfer messages show them.
#pragma once

#include <string>

namespace Errno_Names {

// The Linux symbolic name of the error number ("ENOENT", "EACCES"); a number
// without a name of its own (0, 41, 58, and every number outside 1 .. 124)
// shows as "ERROR_" and its decimal digits.
std::string Name(int number);

} // namespace Errno_Names
