/*
 * Reads the daemon's command line into shared settings. Each argument is compared whole, and most
 * arguments only set a flag in Message_Log, Shared_State, Config_Binding or Run_Options.
 * Get_Target_Name runs first, so a -N later in the loop overrides VXTARGET. Options that take a
 * value consume the next argument through option_value. A missing or bad value is reported with
 * the usage line and ends the parse with EXIT_DAEMON_QUIETLY.
 */
#include "daemon_options/daemon_options.h"

#include <cstdlib>
#include <string_view>

#include "common/blanks.h"
#include "common/console_output.h"
#include "common/d_env.h"
#include "common/run_options.h"
#include "common/shared_state.h"
#include "common/whole_number.h"
#include "config/config_binding.h"
#include "target_client/message_log.h"

namespace Daemon_Options {

std::optional<std::string> Target_Name;
bool Spin_At_Start = false;
bool U_Option = false;

namespace {

// Cleared at the start of each parse and set by Usage, so later unrecognised arguments print
// nothing more.
bool usage_shown = false;

// The value of an option at argv[index]: reports a missing one with the
// option's "requires option" line and the usage line, and ends quietly.
const char *option_value(int argc, const char *const *argv, int index,
                         const char *option) {
  // The caller has already stepped past the option, so an index equal to argc means the option
  // came last: with argc 3 and "-N" at 2, index is 3.
  if (index >= argc) {
    Console_Output::Put_Line(std::string(option) + " requires option");
    Usage(argv[0]);
    throw D_Env::EXIT_DAEMON_QUIETLY();
  }
  return argv[index];
}

} // namespace

void Get_Target_Name() {
  const char *value = std::getenv("VXTARGET");
  if (value != nullptr && value[0] != '\0')
    Target_Name = value;
  else
    Target_Name.reset();
}

void Usage(const char *argument_0) {
  Console_Output::Put_Line(
      std::string("Usage: ") + (argument_0 ? argument_0 : "") +
      " [-p] [-t] [-is_orvo] [-F] [-d] [-N Tornado target name]");
  usage_shown = true;
}

void Parse_Daemon_Args(int argc, const char *const *argv) {
  Get_Target_Name();
  usage_shown = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (argument == "-t") {
      // Replay and recording exclude each other, so -t switches recording off as it turns replay
      // on.
      Message_Log::Replay_Mode = true;
      Message_Log::Record_Mode = false;
    } else if (argument == "-p") {
      Message_Log::Log_Enabled = true;
      // The log is opened as soon as -p is met, in argument order, not after the whole line is
      // read.
      Message_Log::Open_Log();
    } else if (argument == "-F") {
      Shared_State.Force_Download = true;
    } else if (argument == "-d") {
      Message_Log::No_Timeout = true;
    } else if (argument == "-u") {
      U_Option = true;
    } else if (argument == "-N") {
      ++i;
      Target_Name = option_value(argc, argv, i, "-N");
      if (Message_Log::Daemon_Verbose)
        Console_Output::Put_Line("VxWorks target node: " + *Target_Name);
    } else if (argument == "-Xs") {
      Spin_At_Start = true;
    } else if (argument == "-is_orvo") {
      Config_Binding::Is_Orvo = true;
    } else if (argument == "-S") {
      ++i;
      const std::string value = option_value(argc, argv, i, "-S");
      // The value is read as hexadecimal: "-S 4000" gives 16384, while "-S xyz" is reported and
      // ends the parse.
      const auto size = Hex_Value(value);
      if (!size) {
        Console_Output::Put_Line("-S: bad stack size: " + value);
        Usage(argv[0]);
        throw D_Env::EXIT_DAEMON_QUIETLY();
      }
      Run_Options.Stack_Size = *size;
    } else if (!usage_shown) {
      // Unrecognised arguments cost one usage line in all.
      Usage(argv[0]);
    }
  }
}

} // namespace Daemon_Options

// Reads the digits as an unsigned 32-bit number and then reinterprets the bits, so "10" gives 16
// and "FFFFFFFF" gives -1.
std::optional<int32_t> Hex_Value(const std::string &text) {
  const auto value = Whole_Number<uint32_t>(Trim_Blanks(text), 16);
  if (!value)
    return std::nullopt;
  return static_cast<int32_t>(*value);
}
