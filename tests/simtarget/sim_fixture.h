// A fixture that attaches a fresh simulated target, with helpers that go
// through the tool interface only.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "simtarget/sim_control.h"
#include "wtx/wtx.h"

namespace simtarget_test {

struct Event {
  std::string text;
  std::string data;
};

class Sim_Test : public ::testing::Test {
protected:
  HWTX h = nullptr;
  std::string temp_dir;

  void SetUp() override;
  void TearDown() override;

  static std::string example(const std::string &name);
  // Writes a module text into the test's temporary folder; gives its path.
  std::string write_file(const std::string &name, const std::string &text);

  uint32_t symbol(const std::string &name);
  // Calls a target routine by name; fails the test when the call fails.
  uint32_t call(const std::string &routine, std::vector<uint32_t> args = {});
  // A new target copy of the text with its NUL.
  uint32_t text(const std::string &s);
  uint32_t read_word(uint32_t address);

  WTX_LD_M_RESULT *load(const std::string &path);
  // Opens a virtual channel and points the global standard descriptors at
  // it; gives the channel.
  int32_t setup_console();
  // Creates a task at the symbol with the texts as arguments (suspended).
  uint32_t create(const std::string &entry,
                  const std::vector<std::string> &args = {});
  STATUS resume(uint32_t task);
  // Polls until a non-empty event arrives (at most max_polls polls).
  Event next_event(int max_polls = 200);
  // Polls until an event whose text starts with the prefix; the VIO_WRITE
  // data met on the way are appended to *output.
  Event wait_for(const std::string &prefix, std::string *output = nullptr,
                 int max_polls = 500);
};

std::string hex(uint32_t value);

} // namespace simtarget_test
