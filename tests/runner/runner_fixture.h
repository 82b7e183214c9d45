// The runner's modules in process: their state back at its start-up values
// before each test, a temporary working directory, and the command line
// parsed with what it printed.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "commands/target_cmds.h"
#include "common/d_env.h"
#include "common/run_options.h"
#include "common/shared_state.h"
#include "config/config_binding.h"
#include "daemon_options/daemon_options.h"
#include "runner/os_run_options.h"
#include "target_client/message_log.h"

namespace runner_test {

inline void reset_run_options() {
  auto &o = Run_Options;
  o.Verbose = o.Transfer_Messages = o.Several_Executables = false;
  o.No_Load = o.No_Unload = o.Load_Only = o.Profiling = false;
  o.Force_Requested = o.Benchmark = o.Start_And_Quit = o.Auto_Trace = false;
  o.Timed_Out = false;
  o.Executable_Name.reset();
  o.Program_Name.reset();
  o.Trace_File_Name.reset();
  o.Timeout_Seconds = 240;
  o.Start_Address = -1;
  o.Stack_Size = 0;
  o.Entry_Name.clear();
}

enum class Outcome { Accepted, Refused, Help };

struct Parse_Result {
  std::string output;
  Outcome outcome;
};

class Runner_State : public ::testing::Test {
protected:
  void SetUp() override {
    saved_cwd_ = std::filesystem::current_path();
    dir_ = std::filesystem::temp_directory_path() /
           ("runner_test_" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    std::filesystem::current_path(dir_);
    reset();
  }
  void TearDown() override {
    Os_Run::Reset_For_Tests();
    Message_Log::Reset_For_Tests();
    std::filesystem::current_path(saved_cwd_);
    std::filesystem::remove_all(dir_);
  }

  // The modules' state and the environment as at start-up.
  void reset() {
    for (const char *name : {"VXTARGET", "AUTOMATIC_TRACE", "TRACE_FILENAME"})
      ::unsetenv(name);
    reset_run_options();
    Os_Run::Reset_For_Tests();
    Message_Log::Reset_For_Tests();
    Daemon_Options::Target_Name.reset();
    Daemon_Options::Spin_At_Start = false;
    Config_Binding::Is_Orvo = false;
    Target_Cmds::Set_Program_Arguments(-1, nullptr, 0);
  }

  // Parses "/usr/bin/target_runner" followed by the arguments, the runner's
  // name taken from argument 0 as its start takes it.
  Parse_Result parse(const std::vector<std::string> &arguments,
                     const std::string &argument_0 = "/usr/bin/target_runner") {
    Run_Options.Program_Name = Os_Run::Program_Name_Of(argument_0);
    std::vector<const char *> argv{argument_0.c_str()};
    for (const auto &a : arguments)
      argv.push_back(a.c_str());
    Parse_Result result{"", Outcome::Accepted};
    testing::internal::CaptureStdout();
    try {
      Os_Run::Process_Args(static_cast<int>(argv.size()), argv.data());
    } catch (const Os_Run::FATAL_ERROR &) {
      result.outcome = Outcome::Refused;
    } catch (const D_Env::NORMAL_COMPLETION &) {
      result.outcome = Outcome::Help;
    }
    result.output = testing::internal::GetCapturedStdout();
    return result;
  }

  // A file in the working directory; gives its full path.
  std::string write_file(const std::string &name, const std::string &text) {
    std::ofstream(dir_ / name, std::ios::binary) << text;
    return (dir_ / name).string();
  }
  std::string dir() const { return dir_.string(); }

private:
  std::filesystem::path saved_cwd_, dir_;
};

} // namespace runner_test
