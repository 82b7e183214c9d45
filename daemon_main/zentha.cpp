// zentha: the daemon between a source-level debugger and the target. The
// debugger starts it with descriptor 8 open for requests and 9 for replies.
//
// Exit status: 0 when the exchange ends, also after a reported fatal
// condition; 1 when a failure ends it (named on the error output).
#include <csignal>
#include <cstdio>
#include <exception>
#include <string>
#include <system_error>

#include "collect/data_collection.h"
#include "commands/target_cmds.h"
#include "commands/target_console.h"
#include "common/project_error.h"
#include "common/standard_descriptors.h"
#include "daemon_main/daemon_main.h"
#include "run_timer/run_timer.h"

namespace {

constexpr int Failure_Status = 1;

int Failure(const std::string &what) {
  std::fprintf(stderr, "zentha: ended by %s\n", what.c_str());
  return Failure_Status;
}

// The program's finalization: the console's terminal modes and the Ctrl-C
// handler are put back. A terminal that can no longer take its modes (it
// hung up) is reported; nothing leaves the destructor. Ctrl-C is held back
// before its previous handling returns, so that it cannot end the process
// on its way out.
struct Finalization {
  ~Finalization() {
    try {
      Target_Console::Restore_Terminal();
    } catch (const std::system_error &error) {
      std::fprintf(stderr, "zentha: %s\n", error.what());
    }
    User_Interrupt::Hold_Back();
    User_Interrupt::Finalize();
  }
};

} // namespace

int main(int argc, char **argv) {
  Standard_Descriptors::Keep_Open();
  // Ctrl-C waits until its handler is in place: every thread starts with it
  // held back, and only the handler's own thread lets it in.
  User_Interrupt::Hold_Back();
  // A debugger that went away makes writes fail with a reported error
  // instead of ending the daemon.
  std::signal(SIGPIPE, SIG_IGN);
  try {
    Target_Cmds::Start_Up();
    Run_Timer::Create();
    Install_Data_Collection_Hooks();
    Finalization finalization;
    Daemon_Main::Run(argc, argv);
    return 0;
  } catch (const Project_Error &error) {
    return Failure(error.full_name());
  } catch (const std::system_error &error) {
    return Failure(error.what());
  } catch (const std::exception &error) {
    return Failure(error.what());
  } catch (...) {
    return Failure("an unknown exception");
  }
}
