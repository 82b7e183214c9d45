#include "runner/target_runner_main.h"

#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

#include "collect/data_collection.h"
#include "commands/target_cmds.h"
#include "common/console_output.h"
#include "common/project_error.h"
#include "common/run_options.h"
#include "common/standard_descriptors.h"
#include "config/config_binding.h"
#include "runner/os_run_options.h"
#include "runner/run_main.h"

namespace {

const std::string &program_name() { return *Run_Options.Program_Name; }

// Names an exception that ended the main flow, on standard error.
void report_unhandled(const std::string &name) {
  Console_Output::Flush();
  std::fprintf(stderr, "%s: unhandled exception %s\n", program_name().c_str(),
               name.c_str());
}

// Output that was lost makes a run that ended well a failed one. It is told
// once, here, when no thread writes any more and stdio's last text has been
// flushed; the reason is the first failure's.
int with_output_checked(int status) {
  const int failure = Console_Output::First_Failure();
  if (failure == 0)
    return status;
  std::fprintf(stderr, "%s: cannot write standard output: %s\n",
               program_name().c_str(), std::strerror(failure));
  return status == Run_Options.Exit_Success ? Run_Options.Exit_Failure : status;
}

int run(int argc, char **argv) {
  try {
    // The threads beside the main flow (the interrupt monitor, the run
    // timer) are made here: one that cannot be made (a limit on threads or
    // tasks reached) ends the runner as any exception of its main flow
    // does, before anything reaches the target.
    Target_Cmds::Start_Up();
    Install_Data_Collection_Hooks();
    Os_Run::Start_Up();
    return Run_Main(argc, argv);
  } catch (const Project_Error &error) {
    report_unhandled(error.full_name());
  } catch (const std::exception &error) {
    report_unhandled(std::string("(") + error.what() + ")");
  } catch (...) {
    report_unhandled("of an unknown kind");
  }
  return Unhandled_Exception_Status;
}

} // namespace

int Target_Runner_Main(int argc, char **argv) {
  Standard_Descriptors::Keep_Open();
  // Known from the start, for the lines of a failure before the command
  // line is read.
  Run_Options.Program_Name = Os_Run::Program_Name_Of(argc > 0 ? argv[0] : "");
  // Ctrl-C is taken only by the handler's own thread, while the handler is
  // attached: every other thread starts with it held back. Once the handler
  // is put back, a Ctrl-C waits for the end of the process and changes
  // nothing of its lines or status.
  User_Interrupt::Hold_Back();
  Config_Binding::Initialize();
  const int status = run(argc, argv);
  Os_Run::Shut_Down();
  User_Interrupt::Finalize();
  return with_output_checked(status);
}
