#include "runner/run_main.h"

#include <chrono>
#include <string>
#include <thread>

#include "collect/host_prof.h"
#include "collect/host_trace.h"
#include "commands/target_cmds.h"
#include "commands/target_console.h"
#include "common/console_output.h"
#include "common/d_env.h"
#include "common/run_options.h"
#include "common/shared_state.h"
#include "common/target_description.h"
#include "daemon_options/daemon_options.h"
#include "run_timer/run_timer.h"
#include "runner/executable_list.h"
#include "runner/os_run_options.h"
#include "runner/run_control.h"
#include "target_client/message_log.h"

namespace {

// -Xs: holds until a debugger clears the flag in this process.
void spin_at_start() {
  volatile bool spinning = true;
  while (spinning)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

// The clean-up of a main flow that ends by an exception.
void clean_up() {
  Os_Run::Cancel_Timer();
  Target_Cmds::Unload(Run_Options.Executable_Name.value_or(""));
  Target_Cmds::Quit();
}

void print_verbose_start(const Run_Context &context) {
  Console_Output::New_Line();
  Console_Output::Put_Line("start address:  " + Hex_Image(context.Start_Pc) +
                           "    <= used by kelvo");
  Console_Output::Put_Line("zef file start: " + Hex_Image(context.Image_Start));
  Console_Output::Put_Line("running " + *Run_Options.Executable_Name);
}

// A Ctrl-C or a timeout is never lost while a run window is open: one that
// comes while the program does not run (before the first download, during a
// download or a start, at a stop before the continue) is kept for it and
// acted on by the first wait once it runs. Whatever is left of it when the
// run is over is dropped, never handed to the next run. The first window
// opens as the runner starts; each later one just before its download.
class Run_Window {
public:
  Run_Window() { Open(); }
  ~Run_Window() { Close(); }
  Run_Window(const Run_Window &) = delete;
  Run_Window &operator=(const Run_Window &) = delete;

  // Both may be called again: a window closed twice is closed.
  void Open() { Target_Cmds::Open_Run_Window(); }
  void Close() { Target_Cmds::Close_Run_Window(); }
};

// Downloads, starts and runs one executable; false when the download
// failed (already reported and detached).
bool run_executable(const std::string &name, Run_Context &context) {
  auto &options = Run_Options;
  Target_Cmds::Load_Words words;
  if (Target_Cmds::Download(name, !options.No_Load, !options.No_Load, words) !=
      0) {
    Console_Output::Put_Line("error in download");
    Target_Cmds::Finish();
    return false;
  }
  context.Image_Start = static_cast<uint32_t>(words.Start_Word);
  context.Start_Pc = options.Start_Address != -1
                         ? static_cast<uint32_t>(options.Start_Address)
                         : context.Image_Start;
  if (options.Load_Only) {
    if (options.Verbose) {
      Console_Output::New_Line();
      Console_Output::Put_Line("starting address:  " +
                               Hex_Image(context.Start_Pc));
    }
    return true;
  }
  Host_Prof::Start_Profiling(name, options.Profiling);
  if (!options.Profiling && options.Auto_Trace)
    Host_Trace::Start_Trace(name);
  context.Status =
      Target_Cmds::Start_Program(options.Entry_Name, false, context.Task_Id);
  if (context.Status != 0) {
    // No task was made: there is nothing to run or wait for.
    Run_Control::End_Not_Started();
  } else {
    if (options.Verbose)
      print_verbose_start(context);
    if (options.Timeout_Seconds > 0 && !options.Start_And_Quit)
      Os_Run::Start_Timer(options.Timeout_Seconds);
    if (options.Benchmark)
      context.Start_Time = std::chrono::system_clock::now();
    Run_Control::Run(context.Start_Pc, context);
  }
  Target_Cmds::Stop_Program();
  if (!options.No_Unload)
    Target_Cmds::Unload(name);
  return true;
}

int main_flow(int argc, const char *const *argv, Run_Context &context) {
  Message_Log::Standalone = true;
  Message_Log::Daemon_Verbose = false;
  // Ctrl-C has been held back since the runner started: one that came since
  // is served once the handler is attached, and kept for the first program.
  Run_Window window;
  User_Interrupt::Initialize();
  Os_Run::Process_Args(argc, argv);
  Shared_State.Force_Download = Run_Options.Force_Requested;
  if (Daemon_Options::Spin_At_Start)
    spin_at_start();
  Target_Cmds::Initialize(Target_Configuration);
  if (Run_Options.Verbose &&
      Target_Configuration.Processor != Processor_Kind::UNKNOWN)
    Console_Output::Put_Line(
        "Processor is " +
        std::string(Processor_Kind_Image(Target_Configuration.Processor)));
  Target_Console::Save_Terminal();
  for (;;) {
    Os_Run::Next_Executable();
    const std::string name = Run_Options.Executable_Name.value_or("");
    if (name.empty()) {
      if (Run_Options.Profiling)
        Host_Prof::Write_Mon_Out();
      Target_Cmds::Quit();
      return Run_Options.Exit_Success;
    }
    window.Open();
    const bool downloaded = run_executable(name, context);
    window.Close();
    if (!downloaded)
      return Run_Options.Exit_Failure;
  }
}

} // namespace

int Run_Main(int argc, const char *const *argv) {
  Run_Context context;
  try {
    return main_flow(argc, argv, context);
  } catch (const Os_Run::FATAL_ERROR &) {
    clean_up();
    return Run_Options.Exit_Failure;
  } catch (const D_Env::EXIT_DAEMON_QUIETLY &) {
    clean_up();
    return Run_Options.Exit_Failure;
  } catch (const Tdm_Except::TDM_FATAL_ERROR &) {
    return Run_Options.Exit_Failure;
  } catch (const D_Env::NORMAL_COMPLETION &) {
    return Run_Options.Exit_Success;
  } catch (...) {
    Console_Output::Put_Line(Run_Options.Program_Name.value_or("") +
                             ": unexpected exception");
    clean_up();
    throw;
  }
}
