// Running programs on the simulated target for the task, event, breakpoint
// and register tests: small modules written for a test, start-up tasks, and
// waiting for the next stop.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "client_fixture.h"
#include "common/target_conversions.h"
#include "target_client/vw_client_internal.h"

namespace client_test {

// What the action printed on standard output.
inline std::string captured_while(const std::function<void()> &action) {
  client_test::capture_output();
  action();
  return client_test::captured_output();
}

// A program of two lines of output, at a fixed address. It first counts its
// runs in the data word count (a load and a store), then prints. A stop at
// main lets a test move the pc to skip, past the first line; main's first
// instruction takes 8 bytes.
constexpr uint32_t Two_Lines_Text = 0x00170000;
inline const char *const Two_Lines_Module = R"(
main:
        la      r5, count
        lwz     r6, 0(r5)
        addi    r6, r6, 1
        stw     r6, 0(r5)
        la      r4, first
        li      r3, 1
        puts
skip:
        la      r4, second
        li      r3, 1
        puts
        li      r3, 0
        ret
section data at 0x00178000
count:  word    0
first:  string  "first\n"
second: string  "second\n"
)";

class Program_Test : public Client_Test {
protected:
  void TearDown() override {
    Client_Test::TearDown();
    work_.reset();
  }

  // Writes a module whose text section starts at text_address and includes
  // the examples' run-time code; gives its path.
  std::string write_module(const std::string &name, uint32_t text_address,
                           const std::string &body) {
    if (!work_) {
      work_ = std::make_unique<Scoped_Work_Directory>();
      std::filesystem::copy_file(example_path("runtime.omfi"),
                                 work_->path() / "runtime.omfi");
    }
    const std::filesystem::path path = work_->path() / name;
    std::ofstream(path) << "section text at " << text_address
                        << "\n        include \"runtime.omfi\"\n"
                        << body;
    return path.string();
  }

  // Downloads a module by its path.
  static int32_t load(const std::string &path) {
    uint32_t words[7] = {};
    return Vw_Target::vw_download(path.c_str(), &words[0], &words[1], &words[2],
                                  &words[3], &words[4], &words[5], &words[6]);
  }

  // Writes and downloads the two-line program.
  void load_two_lines() {
    ASSERT_EQ(
        load(write_module("two_lines.omf", Two_Lines_Text, Two_Lines_Module)),
        0);
  }

  // Starts the loaded program at entry with the given program arguments;
  // gives the new task (0 when the start failed).
  static int32_t start(const std::vector<std::string> &arguments = {},
                       const char *entry = "main", int32_t stack_size = 0) {
    std::vector<const char *> argv{entry, ""};
    for (const std::string &argument : arguments)
      argv.push_back(argument.c_str());
    int32_t task = 0;
    if (Vw_Target::vw_process_start(static_cast<int32_t>(argv.size()),
                                    argv.data(), &task, stack_size) != 0)
      return 0;
    return task;
  }

  // Polls the target server until an event that is neither ignored nor a
  // request for console input comes (a stop or the exit).
  static Target_Event wait_for_stop(int32_t task) {
    Target_Event event;
    for (int poll = 0; poll < 500; ++poll) {
      event = Target_Event{};
      const int32_t result =
          Vw_Target::vw_wait_for_event(&event, task, nullptr);
      if (result != 0 ||
          (event.Kind != EVENT_NONE && event.Kind != EVENT_IO_READ))
        return event;
    }
    ADD_FAILURE() << "no stop came";
    return event;
  }

  // Runs a started task until its first stop; gives what it printed on the
  // way there and the stop event.
  static std::string run_to_stop(int32_t task, Target_Event *stop) {
    client_test::capture_output();
    EXPECT_EQ(Vw_Target::vw_continue(0, task), 0);
    *stop = wait_for_stop(task);
    return client_test::captured_output();
  }

  static uint32_t symbol(const char *name) {
    uint32_t value = 0;
    EXPECT_EQ(Vw_Target::vw_get_symbol(name, &value), 0) << name;
    return value;
  }

  // The task's pc as a number.
  static uint32_t pc_of(int32_t task) {
    return Target_Conversions::To_Host_Address(
        Vw_Target::vw_read_register(task, R_IAR));
  }

private:
  std::unique_ptr<Scoped_Work_Directory> work_;
};

// The two-line program loaded and started (its task suspended at its
// entry), with an empty call log.
class Started_Program_Test : public Program_Test {
protected:
  void SetUp() override {
    Program_Test::SetUp();
    load_two_lines();
    task_ = start();
    ASSERT_NE(task_, 0);
    simtarget::clear_call_log();
  }
  int32_t task_ = 0;
};

} // namespace client_test
