// target_runner as the tests build it: each download pauses 50 ms before
// it reopens the connection, instead of 5 s, and the pipe2 calls that
// ORVO_TEST_FAIL_PIPE2_CALLS names fail (tests/support/failing_pipe2.cpp).
// The runner's first pipe2 is the Ctrl-C handler's self pipe (made as the
// main flow starts), each later one the wake-up pipe of a wait for the list
// file. Nothing else differs.
#include "runner/target_runner_main.h"
#include "target_client/vw_target.h"

int main(int argc, char **argv) {
  Vw_Target::download_wait_ms = 50;
  return Target_Runner_Main(argc, argv);
}
