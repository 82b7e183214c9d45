#include "runner/executable_list.h"

#include <optional>
#include <string>

#include "common/console_output.h"
#include "common/run_options.h"
#include "runner/host_paths.h"
#include "runner/os_run_options.h"

namespace Os_Run {

namespace {

bool positionals_consulted = false;

// The next line of the list file, whole, without its line feed; no value at
// the end of the file.
std::optional<std::string> next_list_line() {
  std::optional<std::string> line;
  Check_List_Read(List_File.Next_Line(line), "the rest of the list");
  return line;
}

// Reports a name that is not there, and raises FATAL_ERROR. A name from the
// command line after others may have been meant as a program argument.
[[noreturn]] void refuse_missing(const std::string &name, bool from_arguments) {
  Console_Output::Put_Line(name + ": no such file");
  if (from_arguments && Next_Argument > 1)
    Console_Output::Put_Line(
        "If specifying command line arguments use -a option.");
  throw FATAL_ERROR();
}

} // namespace

void Next_Executable() {
  auto &name = Run_Options.Executable_Name;
  if (!List_File_Name.empty()) {
    name = next_list_line().value_or("");
    return;
  }
  if (Next_Argument >= Arguments.size()) {
    if (positionals_consulted) {
      name = "";
      return;
    }
    positionals_consulted = true;
    const std::string given = name.value_or("a.out");
    name = Full_Path(given);
    if (!name)
      refuse_missing(given, false);
    return;
  }
  positionals_consulted = true;
  const std::string &argument = Arguments[Next_Argument];
  // A relative name has no full path when the working directory cannot be
  // read: it is as good as missing.
  std::optional<std::string> full;
  if (File_Exists(argument))
    full = Full_Path(argument);
  if (full) {
    name = full;
    ++Next_Argument;
  } else if (argument.starts_with("-a")) {
    name = "";
  } else {
    refuse_missing(argument, true);
  }
}

void Check_List_Read(List_File_Reader::Outcome outcome, std::string_view what) {
  switch (outcome) {
  case List_File_Reader::Outcome::DONE:
    return;
  case List_File_Reader::Outcome::INTERRUPTED:
    Console_Output::Put_Line(List_File_Name + ": " + std::string(what) +
                             " was not read: interrupted");
    break;
  case List_File_Reader::Outcome::CANNOT_BE_READ:
    Console_Output::Put_Line(List_File_Name + ": cannot be read");
    break;
  case List_File_Reader::Outcome::LINE_TOO_LONG:
    Console_Output::Put_Line(List_File_Name + ": a line is longer than " +
                             std::to_string(List_File_Reader::Line_Limit) +
                             " bytes");
    break;
  }
  throw FATAL_ERROR();
}

void Reset_Executable_List() { positionals_consulted = false; }

} // namespace Os_Run
