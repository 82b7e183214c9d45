// The hand driver runs example programs end to end.
#include <stdio.h>
#include <sys/wait.h>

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
      {simrun + " -N nosuch " + example("hello.omf") + " 2>/dev/null", "", 125},
      {simrun + " 2>/dev/null", "", 2},
  };
  for (const Case &c : cases) {
    Run_Result r = run(c.command);
    EXPECT_EQ(r.output, c.output) << c.command;
    EXPECT_EQ(r.status, c.status) << c.command;
  }
}

} // namespace
} // namespace simtarget_test
