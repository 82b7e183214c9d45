// The executables to run, one at a time: the names after the options, or
// the lines of the "-f" file.
#pragma once

#include <string_view>

#include "runner/list_file.h"

namespace Os_Run {

// Sets Run_Options.Executable_Name to the next executable, or to the empty
// text when none is left; waits for the list file's next line as long as its
// writer keeps it open. Raises FATAL_ERROR after reporting a name on the
// command line that does not exist (a relative one also when the working
// directory cannot be read), or as Check_List_Read does.
void Next_Executable();

// Raises FATAL_ERROR after reporting a list file that could not be read, or
// whose wait for input a Ctrl-C ended (what was not read: "the list", "the
// rest of the list"); does nothing after one that was read.
void Check_List_Read(List_File_Reader::Outcome outcome, std::string_view what);

// Forgets that the names after the options were looked at.
void Reset_Executable_List();

} // namespace Os_Run
