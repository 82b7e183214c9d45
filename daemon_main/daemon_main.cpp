#include "daemon_main/daemon_main.h"

#include <chrono>
#include <optional>
#include <thread>

#include "commands/target_cmds.h"
#include "commands/target_console.h"
#include "common/d_env.h"
#include "common/shared_state.h"
#include "daemon/deb_comm.h"
#include "daemon/deb_xmsgs.h"
#include "daemon_options/daemon_options.h"
#include "target_client/message_log.h"

namespace Daemon_Main {

namespace {

using Deb_Comm::Serve_Result;

// While the program runs and the target has nothing for the main flow, the
// loop rests this long before it asks the target again.
constexpr std::chrono::milliseconds Idle_Pause{10};

// How long the wait for the program's next event may relay its output
// before the main flow looks whether the debugger went away.
constexpr std::chrono::milliseconds Debugger_Check_Interval{100};

// Holds until something outside the program (a debugger attached to this
// process) clears the flag.
void Spin() {
  volatile bool spinning = true;
  while (spinning)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

// The target's next event. However long the program goes on writing (or
// bringing events the wait passes over), the wait gives the main flow a turn
// every check interval to look at the debugger's end of the requests; none
// when the debugger went away.
std::optional<int32_t> Wait_Watching_Debugger(Target_Event &event) {
  using namespace std::chrono_literals;
  for (;;) {
    const int32_t status =
        Target_Cmds::Wait_For_Event(event, Debugger_Check_Interval);
    if (status != Target_Cmds::Caller_Turn)
      return status;
    if (Deb_Xmsgs::Requests_Ended(0ms))
      return std::nullopt;
  }
}

// The next event: the one an interrupt kept, or the target's next one; none
// when the debugger went away while the program ran on. An interrupt that
// was dealt with is forgotten; one not acted on yet (made during a download,
// while the program was let run, or since) is acted on next.
std::optional<int32_t> Next_Event(Target_Event &event) {
  const bool saved = Shared_State.Interrupt_Reason == PROCESS_SAVED_EVENT;
  Shared_State.Interrupt_Reason = NO_CONTROL_C;
  Target_Cmds::Forget_Answered_Interrupt();
  if (saved) {
    event = Shared_State.Saved_Event;
    return 0;
  }
  return Wait_Watching_Debugger(event);
}

// Whether the event is the program's console request, served at once.
bool Serve_Console(const Target_Event &event, int32_t &console_status) {
  switch (event.Kind) {
  case EVENT_IO_WRITE:
    Target_Console::Service_Write_Request(event.Code, console_status);
    return true;
  case EVENT_IO_READ:
    Target_Console::Service_Read_Request(console_status);
    return true;
  case EVENT_IO_IOCTL:
    Target_Console::Service_Ioctl(event.Code, console_status);
    return true;
  case EVENT_IO_IOCTL_FLUSH:
    Target_Console::Service_Ioctl_Flush(event.Code, console_status);
    return true;
  default:
    return false;
  }
}

// Whether the debugger went away while the program runs. After a turn in
// which the target had nothing for the main flow, the loop rests a moment
// first, so that waiting for a program that runs on costs little; a Ctrl-C
// in that rest is acted on right after it.
bool Debugger_Gone(const Target_Event &served) {
  using namespace std::chrono_literals;
  return Deb_Xmsgs::Requests_Ended(served.Kind == EVENT_IO_READ ? Idle_Pause
                                                                : 0ms);
}

// How the serving ended.
enum class Serving_End { FINISHED, DEBUGGER_GONE };

// Serves until the exchange is over or a wait for the target fails, or until
// the debugger is found gone while the program runs.
Serving_End Serve_Until_Finished(Serve_Result result) {
  Target_Event event{};
  int32_t console_status = 0;
  while (result != Deb_Comm::DEB_COMM_FINISH) {
    const std::optional<int32_t> waited = Next_Event(event);
    if (!waited)
      return Serving_End::DEBUGGER_GONE;
    const int32_t wait_status = *waited;
    Take_Late_Interrupt(event, wait_status);
    if (Shared_State.Interrupt_Pending &&
        Shared_State.Interrupt_Reason != NO_CONTROL_C) {
      result = Deb_Comm::Report_Stop_And_Serve(Shared_State.Stop_Information);
      continue;
    }
    if (Wait_Brought_Nothing(event, wait_status))
      return Serving_End::FINISHED;
    if (!Serve_Console(event, console_status))
      result = Deb_Comm::Report_Stop_And_Serve(event);
    else if (Debugger_Gone(event))
      return Serving_End::DEBUGGER_GONE;
    // A detached target is neither stopped nor reported.
    if (Shared_State.Interrupt_Pending && !Deb_Comm::Target_Released) {
      Target_Cmds::Control_C_From_User();
      if (Shared_State.Interrupt_Reason == PROCESS_SAVED_EVENT)
        Shared_State.Saved_Event = event;
      result = Deb_Comm::Report_Stop_And_Serve(Shared_State.Stop_Information);
    }
  }
  return Serving_End::FINISHED;
}

} // namespace

bool Wait_Brought_Nothing(const Target_Event &event, int32_t wait_status) {
  return wait_status != 0 && event.Kind == EVENT_EXIT;
}

void Take_Late_Interrupt(const Target_Event &event, int32_t wait_status) {
  if (!Shared_State.Interrupt_Pending ||
      Shared_State.Interrupt_Reason != NO_CONTROL_C)
    return;
  if (!Wait_Brought_Nothing(event, wait_status)) {
    Shared_State.Saved_Event = event;
    Shared_State.Interrupt_Reason = PROCESS_SAVED_EVENT;
  } else {
    // A failed wait brought no event to keep.
    Shared_State.Interrupt_Reason = CONTINUE;
  }
  Target_Cmds::Control_C_From_User();
}

void Run(int argc, const char *const *argv) {
  try {
    User_Interrupt::Initialize();
    Message_Log::Replay_Mode = false;
    Daemon_Options::Parse_Daemon_Args(argc, argv);
    if (Daemon_Options::Spin_At_Start)
      Spin();
    if (Serve_Until_Finished(Deb_Comm::Initialize_And_Serve()) ==
        Serving_End::DEBUGGER_GONE)
      // Nobody is left to tell of a stop: the program goes as on
      // DMSG_KILL_PRCS.
      Deb_Comm::Release_Target();
  } catch (const D_Env::EXIT_DAEMON_QUIETLY &) {
  }
}

} // namespace Daemon_Main
