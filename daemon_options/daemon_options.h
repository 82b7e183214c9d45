// The command line of zentha, and the target-name lookup both programs use.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace Daemon_Options {

// The target server to attach to. Empty (no value) until a parser sets it:
// from VXTARGET when that is set and not empty, then from -N, where an
// explicitly empty argument counts as set.
extern std::optional<std::string> Target_Name;
// -Xs: the main flow holds before its work begins.
extern bool Spin_At_Start;
// -u: nothing reads it.
extern bool U_Option;

// Target_Name from VXTARGET, or no name.
void Get_Target_Name();
// Reads zentha's arguments; raises D_Env::EXIT_DAEMON_QUIETLY after a
// reported failure: -N or -S without a value, a value of -S that is not a
// hexadecimal number, or a traffic log that cannot be created.
void Parse_Daemon_Args(int argc, const char *const *argv);
// Writes "Usage: ", argument 0 whole and the options, and records that the
// line was shown. Unrecognised arguments draw it only while it was not
// shown in the parse; a missing or bad option value draws it again.
void Usage(const char *argument_0);

} // namespace Daemon_Options

// The reading of a hexadecimal option value: 1 to 8 significant digits,
// blanks around ignored; eight digits from 8 on give the two's complement.
// No value when the text is refused.
std::optional<int32_t> Hex_Value(const std::string &text);
