// HOST_PROF: execution profiling of a program on the target. The program
// keeps 16-bit counters, one per PROFILE_BYTES_PER_COUNT bytes of code, and
// shows its settings in variables named PROFILE_...; the first download
// switches its profiling on or off, and after the last run the counters go
// to "mon.out" behind a 16-byte header. Every target access goes through
// Target_Cmds, at most 496 bytes at a time. Main thread only.
#pragma once

#include <cstdint>
#include <string>

#include "common/project_error.h"

namespace Host_Prof {

// A required PROFILE_ symbol is not defined in the loaded program.
ORVO_ERROR_KIND(HOST_PROF, MISSING_PROFILE_SYMBOLS);
// A target read failed or gave fewer bytes than asked.
ORVO_ERROR_KIND(HOST_PROF, BAD_PROFILE_TARGET_READ);
// A target write failed.
ORVO_ERROR_KIND(HOST_PROF, BAD_PROFILE_TARGET_WRITE);

// Most counters "mon.out" is written for: a larger PROFILE_COUNTS_SIZE is
// reported and refused before anything is allocated or read.
constexpr int32_t Largest_Counts_Size = 4 * 1024 * 1024;

// Acts on its first call in the process only (a failing first call counts
// too): finds the program's profiling variables and writes PROFILE_ENABLED,
// and when enabling first the code range of the program File. A missing
// symbol raises MISSING_PROFILE_SYMBOLS only when Enable is true.
void Start_Profiling(const std::string &file, bool enable);

// Reads the counters and writes "mon.out" in the current directory, then
// asks the target to release the counters' block. When no program's
// profiling variables were found it prints one line and writes nothing.
// Raises BAD_PROFILE_TARGET_READ, Constraint_Error for a count that does
// not describe a counter array, and std::system_error for the file.
void Write_Mon_Out();

// Puts the package state back to its values at program start.
void Reset_State_For_Tests();

} // namespace Host_Prof
