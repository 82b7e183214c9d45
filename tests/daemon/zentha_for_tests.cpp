// Linked into zentha as the tests build it: each download pauses 50 ms
// before it reopens the connection, instead of 5 s. With
// ZENTHA_TEST_START_HOLD_MS set, the command layer's start-up first writes
// "holding start-up" to the error output and holds that many milliseconds,
// so that a test can send signals into the first moments of the program.
// Nothing else differs.
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string_view>
#include <thread>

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

namespace {
const bool short_download_wait = [] {
  Vw_Target::download_wait_ms = 50;
  return true;
}();
} // namespace
