// Shared ground of the data-collection tests: a fresh working directory,
// environment variables set for one test, the package states and run
// options back at their start values, and the output and the exception of
// an action.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "collect/host_prof.h"
#include "collect/host_trace.h"
#include "collect/host_xrcov.h"
#include "common/project_error.h"
#include "common/run_options.h"
#include "common/shared_state.h"
#include "tests/support/scoped_work_directory.h"

namespace collect_test {

using test_support::Scoped_Work_Directory;

// Environment variables set (or unset) for one test, put back afterwards.
class Scoped_Environment {
public:
  Scoped_Environment() = default;
  Scoped_Environment(const Scoped_Environment &) = delete;
  Scoped_Environment &operator=(const Scoped_Environment &) = delete;
  ~Scoped_Environment() {
    for (const auto &[name, value] : saved_)
      value ? ::setenv(name.c_str(), value->c_str(), 1)
            : ::unsetenv(name.c_str());
  }
  void set(const std::string &name, const std::optional<std::string> &value) {
    if (!saved_.count(name)) {
      const char *old = std::getenv(name.c_str());
      saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
    }
    value ? ::setenv(name.c_str(), value->c_str(), 1)
          : ::unsetenv(name.c_str());
  }

private:
  std::map<std::string, std::optional<std::string>> saved_;
};

// What an action printed, and the simple name of the exception that left
// it ("" when none did; "system_error" for a host-call failure).
struct Outcome {
  std::string output;
  std::string raised;
};

inline Outcome run(const std::function<void()> &action) {
  Outcome outcome;
  testing::internal::CaptureStdout();
  try {
    action();
  } catch (const Project_Error &e) {
    outcome.raised = e.simple_name();
  } catch (const std::system_error &) {
    outcome.raised = "system_error";
  }
  outcome.output = testing::internal::GetCapturedStdout();
  return outcome;
}

inline std::vector<uint8_t> file_bytes(const std::filesystem::path &path) {
  std::ifstream in(path, std::ios::binary);
  if (!in)
    throw std::runtime_error("cannot read " + path.string());
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void write_bytes(const std::filesystem::path &path,
                        const std::vector<uint8_t> &bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char *>(bytes.data()),
            std::streamsize(bytes.size()));
}

// Bytes 0, 1, 2, ... (modulo 251, so chunks of 496 differ from each other).
inline std::vector<uint8_t> pattern_bytes(std::size_t n) {
  std::vector<uint8_t> bytes(n);
  for (std::size_t i = 0; i < n; ++i)
    bytes[i] = uint8_t(i % 251);
  return bytes;
}

// The package states, the run options and the shared flag that data
// collection reads, back at their values at program start; no transfer list
// set.
inline void reset_collect_state(Scoped_Environment &environment) {
  Host_Prof::Reset_State_For_Tests();
  Host_Xrcov::Reset_State_For_Tests();
  Host_Trace::Reset_State_For_Tests();
  Run_Options.Verbose = false;
  Run_Options.Transfer_Messages = false;
  Run_Options.Load_Only = false;
  Run_Options.Profiling = false;
  Run_Options.Auto_Trace = false;
  Run_Options.Program_Name.reset();
  Run_Options.Trace_File_Name.reset();
  Shared_State.Exe_Data_Written = false;
  environment.set("ORVO_PRODUCT_EXE_WRITE", std::nullopt);
  environment.set("ORVO_PRODUCT_EXE_READ", std::nullopt);
}

// The state above, in a fresh working directory.
class Collect_Test : public ::testing::Test {
protected:
  void SetUp() override {
    reset_collect_state(environment);
    work.emplace();
  }
  void TearDown() override {
    work.reset();
    reset_collect_state(environment);
  }

  Scoped_Environment environment;
  std::optional<Scoped_Work_Directory> work;
};

} // namespace collect_test
