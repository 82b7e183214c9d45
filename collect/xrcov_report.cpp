// Transfer reports and the one road of the transfers into target memory.
#include <algorithm>
#include <exception>

#include "collect/host_xrcov.h"
#include "collect/xrcov_internal.h"
#include "common/d_env.h"
#include "common/run_options.h"

namespace Host_Xrcov {

std::string Current_Exception_Name() {
  try {
    // Rethrowing the exception in flight works only inside a handler, as in Announced's catch-all.
    throw;
  } catch (const Project_Error &e) {
    return e.simple_name();
  } catch (const std::exception &e) {
    return e.what();
  } catch (...) {
    return "unknown exception";
  }
}

void write_target_symbol_value(uint32_t address, int32_t count,
                               const uint8_t *bytes) {
  Announced("write_target_symbol_value", [&] {
    // The count must lie between 0 and the buffer size, because the bytes go through the shared
    // Transfer_Buffer that Write_Target sends.
    if (count < 0 || count > int32_t(Transfer_Buffer_Size))
      throw Constraint_Error("write of " + std::to_string(count) +
                             " bytes through the 496-byte buffer");
    std::copy_n(bytes, count, Transfer_Buffer.begin());
    Write_Target(address, count);
  });
}

void Report_Error(const std::string &message, bool fatal) {
  if (!Reports_On)
    return;
  Collect_Output::Put_Line("error (Coverage):  " + message);
  if (fatal) {
    // After a fatal report, every later report returns silently, so callers return after calling
    // it.
    Reports_On = false;
    throw D_Env::EXIT_DAEMON_QUIETLY();
  }
}

void Report_Warning(const std::string &message) {
  Collect_Output::Put_Line("warning (Coverage):  " + message);
}

void Progress_Dot(int &counter) {
  // A dot is printed on every third call, as the counter goes 0, 2, 1, 0.
  if (counter == 0) {
    if (Run_Options.Verbose)
      Collect_Output::Put(".");
    counter = 2;
  } else {
    --counter;
  }
}

} // namespace Host_Xrcov
