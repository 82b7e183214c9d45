// Linked into zentha as the tests build it: each download pauses 50 ms
// before it reopens the connection, instead of 5 s. With
// ZENTHA_TEST_START_HOLD_MS set, the command layer's start-up first writes
// "holding start-up" to the error output and holds that many milliseconds,
// so that a test can send signals into the first moments of the program.
// With ZENTHA_TEST_INTERRUPT_AT_TURN set, the first time the wait for the
// program's next event gives its caller a turn, an interrupt request is made
// (as a Ctrl-C's thread makes it) just before the turn is given: the request
// then comes exactly while the main flow looks at its debugger.
// The pipe2 calls that ORVO_TEST_FAIL_PIPE2_CALLS names and the thread
// creations that ORVO_TEST_FAIL_THREAD_CALLS names fail (tests/support); the
// daemon makes no pipe of its own, and its threads at start-up are the
// interrupt monitor's, the run timer's and the Ctrl-C handler's, in that
// order.
// Nothing else differs.
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <thread>

#include "commands/target_cmds.h"
#include "common/target_event.h"
#include "target_client/vw_target.h"

// The command layer's start-up, reached through the linker's wrapping of
// Target_Cmds::Start_Up.
extern "C" void __real__ZN11Target_Cmds8Start_UpEv();

extern "C" void __wrap__ZN11Target_Cmds8Start_UpEv() {
  if (const char *hold = std::getenv("ZENTHA_TEST_START_HOLD_MS")) {
    constexpr std::string_view line = "holding start-up\n";
    if (::write(2, line.data(), line.size()) < 0)
      std::abort();
    std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(hold)));
  }
  __real__ZN11Target_Cmds8Start_UpEv();
}

// The wait that gives its caller a turn, Target_Cmds::Wait_For_Event(
// Target_Event&, std::chrono::milliseconds), reached through the linker's
// wrapping.
extern "C" int32_t
__real__ZN11Target_Cmds14Wait_For_EventER12Target_EventNSt6chrono8durationIlSt5ratioILl1ELl1000EEEE(
    Target_Event &event, std::chrono::milliseconds turn);

extern "C" int32_t
__wrap__ZN11Target_Cmds14Wait_For_EventER12Target_EventNSt6chrono8durationIlSt5ratioILl1ELl1000EEEE(
    Target_Event &event, std::chrono::milliseconds turn) {
  static const bool interrupt_at_turn =
      std::getenv("ZENTHA_TEST_INTERRUPT_AT_TURN") != nullptr;
  static bool interrupted = false;
  const int32_t status =
      __real__ZN11Target_Cmds14Wait_For_EventER12Target_EventNSt6chrono8durationIlSt5ratioILl1ELl1000EEEE(
          event, turn);
  if (interrupt_at_turn && status == Target_Cmds::Caller_Turn && !interrupted) {
    interrupted = true;
    Target_Cmds::Interrupt_Target();
  }
  return status;
}

namespace {
const bool short_download_wait = [] {
  Vw_Target::download_wait_ms = 50;
  return true;
}();
} // namespace
