// The command line of target_runner: its options, the program arguments
// after "-a", the refusals and the usage text. The names of the executables
// are left in the argument vector for the executable list.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/project_error.h"
#include "runner/list_file.h"

namespace Os_Run {

// A refused command line, already reported.
ORVO_ERROR_KIND(OS_RUN, FATAL_ERROR);

// What follows the program name in the usage text: 20 lines, each ended by
// CR LF.
extern const std::string_view Usage_Body;

// The process's arguments, 0 being the program as invoked.
extern std::vector<std::string> Arguments;
// Index into Arguments of the next one to examine; after Process_Args, the
// first argument that is not an option (or one past the last).
extern std::size_t Next_Argument;
// The "-f" file name, empty when "-f" was not given, and that file.
extern std::string List_File_Name;
extern List_File_Reader List_File;
// "-s" was given, whatever its value.
extern bool Start_Address_Given;

// Program start-up: the exit statuses and the idle run timer.
void Start_Up();
// Program end: the run timer's thread is ended.
void Shut_Down();

// The runner's own name, which begins its lines: argument 0 after its last
// slash. The runner's start sets Run_Options.Program_Name from it, before
// anything can fail.
std::string Program_Name_Of(const std::string &argument_zero);

// Turns the arguments (argument 0 is the runner as invoked; its name is
// already known) into Run_Options and the settings of the other modules; with
// "-f", waits until the list file has something to give. Raises FATAL_ERROR
// after reporting a refused command line or a list file that cannot be read or
// whose wait a Ctrl-C ended, and D_Env::NORMAL_COMPLETION after "-help".
void Process_Args(int argc, const char *const *argv);

// Trace_Requested and Trace_File_Name from AUTOMATIC_TRACE and
// TRACE_FILENAME.
void Trace_Env();

// Gives the module's state its start-up values. For tests.
void Reset_For_Tests();

// A signed decimal 32-bit integer, blanks around it allowed, with one
// leading sign ('-' or '+'); no value when the text is not one.
std::optional<int32_t> Decimal_Value(const std::string &text);

} // namespace Os_Run
