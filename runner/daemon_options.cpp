/*
 * Storage for the shared daemon option values, with their starting values.
 */
#include "runner/daemon_options.h"

namespace Daemon_Options {

std::optional<std::string> Target_Name;
bool Spin_At_Start = false;
bool U_Option = false;

} // namespace Daemon_Options
