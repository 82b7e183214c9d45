// Shared ground of the client's tests: a fresh simulated target and a fresh
// client for every test, attached to the target "sim", with the download's
// wait shortened; helpers for example programs, the call log and temporary
// working directories.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "simtarget/sim_control.h"
#include "target_client/message_log.h"
#include "target_client/vw_client_internal.h"
#include "tests/support/scoped_work_directory.h"

namespace client_test {

// What the client wrote between capture_output() and captured_output(),
// which sends its output to standard output again.
inline std::string &output_buffer() {
  static std::string text;
  return text;
}
inline void capture_output() {
  output_buffer().clear();
  Vw_Target::set_output_sink(
      [](std::string_view text) { output_buffer() += text; });
}
inline std::string captured_output() {
  Vw_Target::set_output_sink(nullptr);
  return std::exchange(output_buffer(), {});
}

inline std::string example_path(const std::string &name) {
  return std::string(ORVO_EXAMPLES_DIR) + "/" + name;
}

// The calls of the call log whose line starts with the given function name.
inline std::vector<std::string> calls_named(const std::string &function) {
  std::vector<std::string> matching;
  for (const std::string &line : simtarget::call_log())
    if (line.compare(0, function.size(), function) == 0 &&
        (line.size() == function.size() || line[function.size()] == ' ' ||
         line[function.size()] == '('))
      matching.push_back(line);
  return matching;
}

inline bool log_has(const std::string &text) {
  const std::vector<std::string> log = simtarget::call_log();
  return std::any_of(log.begin(), log.end(), [&](const std::string &line) {
    return line.find(text) != std::string::npos;
  });
}

// Writes a module file (or any text) into a directory; gives its path.
inline std::string write_file(const std::filesystem::path &directory,
                              const std::string &name,
                              const std::string &text) {
  const std::filesystem::path path = directory / name;
  std::FILE *f = std::fopen(path.c_str(), "w");
  if (f == nullptr)
    throw std::runtime_error("cannot write " + path.string());
  std::fwrite(text.data(), 1, text.size(), f);
  std::fclose(f);
  return path.string();
}

using test_support::Scoped_Work_Directory;

// Resets the simulated target, the client and the traffic log without
// attaching.
class Detached_Client_Test : public ::testing::Test {
protected:
  void SetUp() override {
    ::unsetenv(simtarget::Config_Environment_Variable);
    ::unsetenv("ORVO_CWD_DEBUG");
    simtarget::reset();
    Vw_Target::reset_module_state_for_tests();
    Vw_Target::download_wait_ms = 0;
    Message_Log::Reset_For_Tests();
  }
  void TearDown() override {
    Vw_Target::set_output_sink(nullptr);
    Message_Log::Reset_For_Tests();
    Vw_Target::reset_module_state_for_tests();
    simtarget::reset();
  }
};

// As above, attached to the target "sim" with an empty call log.
class Client_Test : public Detached_Client_Test {
protected:
  void SetUp() override {
    Detached_Client_Test::SetUp();
    ASSERT_EQ(0, Vw_Target::vw_initialize("sim"));
    simtarget::clear_call_log();
  }

  // Starts over with a fresh simulated target built with these description
  // directives, a fresh client attached to it and an empty call log.
  void attach_afresh(const std::string &directives) {
    simtarget::reset();
    Vw_Target::reset_module_state_for_tests();
    Vw_Target::download_wait_ms = 0;
    simtarget::apply_description(directives);
    ASSERT_EQ(0, Vw_Target::vw_initialize("sim"));
    simtarget::clear_call_log();
  }

  // Downloads an example program; gives the download's result.
  int32_t download(const std::string &name, uint32_t *text = nullptr,
                   uint32_t *data = nullptr, uint32_t *bss = nullptr) {
    return download_file(example_path(name), text, data, bss);
  }

  // Downloads the module file at that path.
  int32_t download_file(const std::string &path, uint32_t *text = nullptr,
                        uint32_t *data = nullptr, uint32_t *bss = nullptr) {
    uint32_t unused[4] = {};
    uint32_t starts[3] = {};
    const int32_t result =
        Vw_Target::vw_download(path.c_str(), &unused[0], &unused[1], &unused[2],
                               &starts[0], &starts[1], &starts[2], &unused[3]);
    if (text)
      *text = starts[0];
    if (data)
      *data = starts[1];
    if (bss)
      *bss = starts[2];
    return result;
  }
};

} // namespace client_test
