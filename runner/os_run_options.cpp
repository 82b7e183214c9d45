/*
 * Turns the runner's command line into Run_Options and the shared option values, in a fixed order.
 * Process_Args copies argv into Arguments and sets defaults: target name, entry "__start",
 * executable "a.out" and trace settings. It then collects the arguments after "-a" and scans the
 * leading options up to the first argument without "-". Next_Argument is left at the first
 * executable name, for Next_Executable. OPTION_ERROR is caught once in Process_Args and turned
 * into a report with usage and FATAL_ERROR. Other errors report and raise FATAL_ERROR themselves,
 * and conflicts are checked only after the whole scan.
 */
#include "runner/os_run_options.h"

#include <cstdlib>
#include <filesystem>

#include "commands/target_cmds.h"
#include "common/blanks.h"
#include "common/console_output.h"
#include "common/d_env.h"
#include "common/run_options.h"
#include "common/whole_number.h"
#include "config/config_binding.h"
#include "daemon_options/daemon_options.h"
#include "run_timer/run_timer.h"
#include "runner/executable_list.h"
#include "runner/host_paths.h"
#include "runner/node_config.h"
#include "target_client/message_log.h"

namespace Os_Run {

// Printed after the program name by -help, and after "usage: " and the program name for a bad
// option; each line ends in CR LF.
const std::string_view Usage_Body =
    " [options] <executable ...>\r\n"
    "   Options:\r\n"
    "      -b               [for benchmarking]\r\n"
    "      -d               [disable timeouts]\r\n"
    "      -e               [specify entry point]\r\n"
    "      -f file          [specifies file to load or execute]\r\n"
    "      -F               [force download]\r\n"
    "      -help            [displays this usage information]\r\n"
    "      -is_orvo         [specifies that daemon be run in Orvo mode]\r\n"
    "      -l               [load only]\r\n"
    "      -n               [no load]\r\n"
    "      -N               [node name]\r\n"
    "      -p               [enable profiling]\r\n"
    "      -s start_pc      [specify starting pc]\r\n"
    "      -S stack_size    [specify main task stack size]\r\n"
    "      -T timeout       [interrupt the program after timeout if the "
    "program\r\n"
    "                        has not yet exited]\r\n"
    "      -v               [show progress]\r\n"
    "      -x               [start execution then exit daemon]\r\n"
    "      -X               [enable packet tracing to log file]\r\n";

std::vector<std::string> Arguments;
// Index of the argument being looked at, starting at 1 to skip argument 0. After the scan it
// points at the first executable name, and Next_Executable moves it on.
std::size_t Next_Argument = 1;
std::string List_File_Name;
List_File_Reader List_File;
// Records that -s was seen, apart from the address it gave, for check_combinations to test against
// -l.
bool Start_Address_Given = false;

namespace {

// Raised and handled inside Process_Args only.
class OPTION_ERROR : public Project_Error {
public:
  OPTION_ERROR() : Project_Error("OS_RUN.PROCESS_ARGS.OPTION_ERROR") {}
};

const std::string &program_name() { return *Run_Options.Program_Name; }

// Process_Args never leaves Arguments empty, so this cannot wrap. With only argument 0 it is 0,
// and every scan loop runs no turn.
std::size_t last_index() { return Arguments.size() - 1; }

// The bad-option report: the argument at Next_Argument (with the one before
// it when it is not an option), then the usage text.
[[noreturn]] void refuse() {
  const std::string &current = Arguments[Next_Argument];
  std::string line = program_name() + ": bad option: ";
  // A value that does not begin with "-" is shown after its option: "-T abc" prints "bad option:
  // -T abc", while a bad option alone prints only itself.
  if (current.empty() || current[0] != '-')
    line += Arguments[Next_Argument - 1] + " ";
  Console_Output::Put_Line(line + current);
  Console_Output::Put_Line("usage: " + program_name() +
                           std::string(Usage_Body));
  throw FATAL_ERROR();
}

// Stores the arguments after the first one beginning with "-a"; a later
// one examined here starts the list again.
void scan_program_arguments() {
  bool collecting = false;
  // Runs over every argument, options and names alike, before any option is scanned.
  for (std::size_t j = 1; j <= last_index(); ++j) {
    if (Arguments[j].starts_with("-a")) {
      // An "-a" as the last argument has nothing to pass, so it is refused at once.
      if (j == last_index()) {
        Console_Output::Put_Line(program_name() +
                                 ": no arguments supplied with -a option");
        Next_Argument = j;
        refuse();
      }
      collecting = true;
      Target_Cmds::Set_Program_Arguments(-1, nullptr, 0);
      // Steps past the -a itself; the argument just after it is stored whatever it is.
      ++j;
    }
    if (collecting) {
      const std::string &argument = Arguments[j];
      // The length passed counts the terminating NUL.
      if (Target_Cmds::Set_Program_Arguments(1, argument.c_str(),
                                             argument.size() + 1) == -1)
        refuse();
    }
  }
}

void open_list_file(const std::string &name) {
  // Existence is tested before the open so that a missing file is reported as missing rather than
  // as unreadable.
  if (!File_Exists(name)) {
    Console_Output::Put_Line(name + ": no such file");
    throw FATAL_ERROR();
  }
  // A second -f is refused even when it names the same file.
  if (List_File.Is_Open()) {
    Console_Output::Put_Line(program_name() + ": -f may be given only once");
    throw FATAL_ERROR();
  }
  if (List_File.Open(name) != List_File_Reader::Outcome::DONE) {
    Console_Output::Put_Line(name + ": cannot be read");
    throw FATAL_ERROR();
  }
  List_File_Name = name;
}

// Once the command line has been taken: a list file that has nothing to give
// yet (a FIFO whose writer has not come) is waited for before anything is
// attached.
void wait_for_list_file() {
  // Without -f there is nothing to wait for.
  if (!List_File_Name.empty())
    Check_List_Read(List_File.Wait_For_Input(), "the list");
}

// The option at Next_Argument, with its value when it takes one; leaves
// Next_Argument after it.
void scan_one_option() {
  const std::string option = Arguments[Next_Argument];
  const std::size_t option_index = Next_Argument;
  // The value after the option; when there is none, `missing` reports it.
  auto value = [&](auto missing) -> std::string {
    ++Next_Argument;
    // On a missing value, Next_Argument goes back to the option so that refuse names it. Every
    // handler passed as missing throws, so the read below happens only when a value exists.
    if (Next_Argument > last_index()) {
      Next_Argument = option_index;
      missing();
    }
    return Arguments[Next_Argument];
  };
  auto requires_option = [&] {
    Console_Output::Put_Line(option + " requires option");
    throw FATAL_ERROR();
  };
  // For -f, -s, -S and -T a missing value is a bad option followed by the usage text, not a
  // "requires option" line.
  auto bad_option = [] { throw OPTION_ERROR(); };
  // A value that could not be read as a number is a bad option.
  auto number = [](std::optional<int32_t> read) {
    if (!read)
      throw OPTION_ERROR();
    return *read;
  };

  // Long options are matched whole first. Any other option must be exactly two characters, so
  // "-vx" is refused rather than read as two flags.
  if (option == "-local_node") {
    Node_Config::Set_Local_Node(value(requires_option));
  } else if (option == "-number_of_nodes") {
    Node_Config::Set_Number_Of_Nodes(value(requires_option));
  } else if (option == "-cfg") {
    Config_Binding::Read_Config(value(requires_option));
  } else if (option == "-no_unload") {
    Run_Options.No_Unload = true;
  } else if (option == "-is_orvo") {
    Config_Binding::Is_Orvo = true;
  } else if (option == "-help") {
    Console_Output::Put_Line(program_name() + std::string(Usage_Body));
    // -help ends the run as a normal completion once the usage text is shown, wherever it stands
    // among the options.
    throw D_Env::NORMAL_COMPLETION();
  } else if (option == "-N") {
    Daemon_Options::Target_Name = value(requires_option);
  } else if (option == "-Xs") {
    Daemon_Options::Spin_At_Start = true;
  } else if (option.size() != 2) {
    throw OPTION_ERROR();
  } else {
    switch (option[1]) {
    case 'b':
      Run_Options.Benchmark = true;
      break;
    case 'd':
      Message_Log::No_Timeout = true;
      break;
    case 'e': {
      auto no_entry = [&] {
        Console_Output::Put_Line(
            program_name() + ": no main entry point supplied with -e option");
        throw OPTION_ERROR();
      };
      std::string entry = value(no_entry);
      // An empty argument after -e is refused just as a missing one is.
      if (entry.empty())
        no_entry();
      Run_Options.Entry_Name = entry;
      break;
    }
    case 'F':
      Run_Options.Force_Requested = true;
      break;
    case 'f':
      open_list_file(value(bad_option));
      break;
    case 'l':
      Run_Options.Load_Only = true;
      break;
    case 'n':
      Run_Options.No_Load = true;
      break;
    case 'p':
      Run_Options.Profiling = true;
      break;
    case 's':
      // -s and -S read hexadecimal and -T reads decimal: "-T 30" is 30 seconds, and "-S 4000"
      // gives 16384.
      Run_Options.Start_Address = number(Hex_Value(value(bad_option)));
      Start_Address_Given = true;
      break;
    case 'S':
      Run_Options.Stack_Size = number(Hex_Value(value(bad_option)));
      break;
    case 'T':
      Run_Options.Timeout_Seconds = number(Decimal_Value(value(bad_option)));
      break;
    case 'v':
      Run_Options.Verbose = true;
      break;
    case 'V':
      Run_Options.Transfer_Messages = true;
      break;
    case 'x':
      Run_Options.Start_And_Quit = true;
      break;
    case 'X':
      Message_Log::Log_Enabled = true;
      break;
    default:
      throw OPTION_ERROR();
    }
  }
  ++Next_Argument;
}

void scan_options() {
  // Stops at the first argument that does not begin with "-", which is taken as the first
  // executable; options after it are not scanned here.
  while (Next_Argument <= last_index() &&
         Arguments[Next_Argument].starts_with('-'))
    scan_one_option();
}

void check(bool conflict, std::string_view message) {
  if (!conflict)
    return;
  Console_Output::Put_Line(program_name() + std::string(message));
  throw FATAL_ERROR();
}

void check_combinations() {
  auto &o = Run_Options;
  check(o.Load_Only && o.No_Load,
        ": -l (load only) with -n (no load) doesn't make sense");
  check(o.Load_Only && o.Start_And_Quit,
        ": -l (load only) not allowed with -x (start & quit) option");
  check(o.Load_Only && Start_Address_Given,
        ": -l (load only) not allowed with -s (start address) option");
  check(o.Profiling && o.Start_And_Quit,
        ": profiling not allowed with -x (start & quit) option");
  // True when more than one name follows the options, or when -f gives the names. With "prog x y"
  // and Next_Argument 1, 1 < 2 holds; with "prog x" it does not.
  o.Several_Executables =
      Next_Argument < last_index() || !List_File_Name.empty();
  check(o.Several_Executables && o.Start_And_Quit,
        ": multiple executables not allowed with -x (start & quit) option");
  check(o.Several_Executables && o.No_Load,
        ": multiple executables not allowed with -n (noload) option");
}

} // namespace

void Start_Up() {
  // Fixes exit statuses 0 and 1, and makes the run timer idle from start-up.
  Run_Options.Exit_Success = 0;
  Run_Options.Exit_Failure = 1;
  Run_Timer::Create();
}

void Shut_Down() { Run_Timer::Destroy(); }

void Trace_Env() {
  // Tracing is on whenever AUTOMATIC_TRACE is set, even to an empty value. An unset or empty
  // TRACE_FILENAME falls back to LOG_FILE.
  Run_Options.Auto_Trace = std::getenv("AUTOMATIC_TRACE") != nullptr;
  if (!Run_Options.Auto_Trace)
    return;
  const char *file = std::getenv("TRACE_FILENAME");
  Run_Options.Trace_File_Name =
      file != nullptr && file[0] != '\0' ? file : "LOG_FILE";
}

std::string Program_Name_Of(const std::string &argument_zero) {
  // Keeps the last path component only: "/usr/bin/runner" gives "runner", and a name ending in a
  // separator gives an empty name.
  return std::filesystem::path(argument_zero).filename().string();
}

void Process_Args(int argc, const char *const *argv) {
  // An empty argv still gets an argument 0, so last_index never wraps.
  Arguments.assign(argv, argv + argc);
  if (Arguments.empty())
    Arguments.emplace_back();
  // Defaults are set before the scan so that -N and -e can override them.
  Daemon_Options::Get_Target_Name();
  Run_Options.Entry_Name = "__start";
  Trace_Env();
  Run_Options.Executable_Name = "a.out";
  Next_Argument = 1;
  try {
    // The -a scan covers the whole line first, so its errors come before any option's.
    scan_program_arguments();
    scan_options();
  } catch (const OPTION_ERROR &) {
    refuse();
  }
  // Conflicts are judged once every option is known, and before the list file is waited for. A bad
  // combination is therefore reported without waiting on a FIFO.
  check_combinations();
  wait_for_list_file();
}

// Returns this module's state and the executable list to their starting values so Process_Args can
// run again; Run_Options itself is left as it is.
void Reset_For_Tests() {
  Arguments.clear();
  Next_Argument = 1;
  List_File_Name.clear();
  List_File.Close();
  Start_Address_Given = false;
  Reset_Executable_List();
}

std::optional<int32_t> Decimal_Value(const std::string &text) {
  std::string_view number = Trim_Blanks(text);
  // A plus sign may stand where a minus sign may, but not before one.
  if (number.starts_with('+')) {
    number.remove_prefix(1);
    if (number.starts_with('-'))
      return std::nullopt;
  }
  return Whole_Number<int32_t>(number);
}

} // namespace Os_Run
