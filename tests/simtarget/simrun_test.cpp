// The hand driver runs example programs end to end.
#include <stdio.h>
#include <sys/wait.h>

#include <filesystem>

#include "sim_fixture.h"

namespace simtarget_test {
namespace {

struct Run_Result {
  std::string output;
  int status;
};

Run_Result run(const std::string &command) {
  Run_Result result{"", -1};
  FILE *pipe = popen(command.c_str(), "r");
  if (!pipe)
    return result;
  char buffer[256];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
    result.output.append(buffer, n);
  int status = pclose(pipe);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

using Simrun = Sim_Test;

TEST_F(Simrun, RelaysOutputInputAndTheExitCode) {
  const std::string simrun = SIMRUN_PATH;
  for (const char *name : {"x.omf", ".omf"})
    std::filesystem::create_symlink(example("exit_code.omf"),
                                    temp_dir + "/" + name);
  struct Case {
    std::string command;
    std::string output;
    int status;
  } cases[] = {
      {simrun + " " + example("echo_args.omf") + " one 'two words'",
       "one\ntwo words\n", 0},
      {"printf 'abc\\nquit\\nnot echoed\\n' | " + simrun + " " +
           example("console_echo.omf"),
       "abc\n", 0},
      {simrun + " " + example("console_echo.omf") + " < /dev/null", "", 0},
      {simrun + " " + example("exit_code.omf"), "", 3},
      {simrun + " " + example("echo_args.zef") + " image", "image\n", 0},
      // The suffix is taken as written, and only after a name.
      {simrun + " " + example("echo_args.ZEF") + " image 2>/dev/null", "", 125},
      {"cd " + temp_dir + " && " + simrun + " x.zef", "", 3},
      {"cd " + temp_dir + " && " + simrun + " .zef 2>/dev/null", "", 125},
      {simrun + " -N nosuch " + example("hello.omf") + " 2>/dev/null", "", 125},
      {simrun + " 2>/dev/null", "", 2},
  };
  for (const Case &c : cases) {
    Run_Result r = run(c.command);
    EXPECT_EQ(r.output, c.output) << c.command;
    EXPECT_EQ(r.status, c.status) << c.command;
  }
}

// simrun reads the numbers of an event as strtoul reads hexadecimal (blanks
// before, a sign, a 0x prefix; past 32 bits the low ones): the id of its task,
// the target's first (0xe10040), and the exit code. Each event, given by the
// description, carries the data "abc"; exit_code.omf ends with 3 when the
// event is not taken as its end.
TEST_F(Simrun, TakesTheEventsThatNameItsTask) {
  const std::string simrun = SIMRUN_PATH;
  struct Case {
    std::string event;
    std::string output;
    int status;
  } const cases[] = {
      {"CTX_EXIT 3 e10040 7", "", 7},
      {"CTX_EXIT 3 E10040 7f", "", 0x7F},
      {"CTX_EXIT 3 0xe10040 0X7", "", 7},
      {"CTX_EXIT 3 00e10040 +7", "", 7},
      {"CTX_EXIT  3  e10040\\t7", "", 7},
      {"CTX_EXIT 3 e10040 107", "", 7},
      {"CTX_EXIT 3 e10040 fffffffe", "", 0xFE},
      {"CTX_EXIT 3 e10040 -2", "", 0xFE},
      {"CTX_EXIT 3 e10040", "", 0},
      {"CTX_EXIT 3 100e10040 7", "", 7}, // past 32 bits: the low ones
      {"CTX_EXIT 3 e10041 7", "", 3},
      {"CTX_EXIT 3 -e10040 7", "", 3},
      {"CTX_EXITED 3 e10040 7", "", 7},
      {"ctx_exit 3 e10040 7", "", 3},
      {"EXCEPTION 3 e10040 700 0", "", 125},
      {"EXCEPTION 3 e10041 700 0", "", 3},
      {"EXCEPTIONAL 3 e10040 700 0", "", 125},
      {"VIO_WRITE 63", "abc", 3},
      {"VIO_WRITEN 0", "abc", 3},
      {"vio_write 3", "", 3},
  };
  for (const Case &c : cases) {
    const std::string description =
        write_file("events.desc", "event \"" + c.event + "\" data \"abc\"\n");
    Run_Result r = run(std::string(simtarget::Config_Environment_Variable) +
                       "=" + description + " " + simrun + " " +
                       example("exit_code.omf") + " 2>/dev/null");
    EXPECT_EQ(r.output, c.output) << c.event;
    EXPECT_EQ(r.status, c.status) << c.event;
  }
}

} // namespace
} // namespace simtarget_test
