#include "runner/executable_list.h"

#include <cstdio>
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
// the end of the file. Lines of any length are taken.
std::optional<std::string> next_list_line() {
  std::string line;
  int c;
  while ((c = std::fgetc(List_File.get())) != EOF && c != '\n')
    line.push_back(static_cast<char>(c));
  if (std::ferror(List_File.get())) {
    Console_Output::Put_Line(List_File_Name + ": cannot be read");
    throw FATAL_ERROR();
  }
  if (c == EOF && line.empty())
    return std::nullopt;
  return line;
}

} // namespace

void Next_Executable() {
  auto &name = Run_Options.Executable_Name;
  if (!List_File_Name.empty()) {
    name = next_list_line().value_or("");
    return;
  }
  if (Next_Argument >= Arguments.size()) {
    name = positionals_consulted ? "" : Full_Path(name.value_or("a.out"));
    positionals_consulted = true;
    return;
  }
  positionals_consulted = true;
  const std::string &argument = Arguments[Next_Argument];
  if (File_Exists(argument)) {
    name = Full_Path(argument);
    ++Next_Argument;
  } else if (argument.compare(0, 2, "-a") == 0) {
    name = "";
  } else {
    Console_Output::Put_Line(argument + ": no such file");
    if (Next_Argument > 1)
      Console_Output::Put_Line(
          "If specifying command line arguments use -a option.");
    throw FATAL_ERROR();
  }
}

void Reset_Executable_List() { positionals_consulted = false; }

} // namespace Os_Run
