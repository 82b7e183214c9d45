// The data-collection steps that the command layer runs (after a download,
// before a detach, for the "write_xrcov" pass-through). Data collection
// itself calls the command layer, so it sits above it: each program's
// start-up installs these hooks, and until then they do nothing.
#pragma once

#include <string>

namespace Data_Collection_Hooks {

struct Hooks {
  // HOST_PROF.Start_Profiling (file name, enable).
  void (*Start_Profiling)(const std::string &file, bool enable) = nullptr;
  // HOST_XRCOV.Download_Data (file name).
  void (*Download_Data)(const std::string &file) = nullptr;
  // HOST_XRCOV.Upload_Data.
  void (*Upload_Data)() = nullptr;
};

void Install(const Hooks &hooks);
const Hooks &Installed();

} // namespace Data_Collection_Hooks
