// The executables to run, one at a time: the names after the options, or
// the lines of the "-f" file.
#pragma once

namespace Os_Run {

// Sets Run_Options.Executable_Name to the next executable, or to the empty
// text when none is left. Raises FATAL_ERROR after reporting a name on the
// command line that does not exist.
void Next_Executable();

// Forgets that the names after the options were looked at.
void Reset_Executable_List();

} // namespace Os_Run
