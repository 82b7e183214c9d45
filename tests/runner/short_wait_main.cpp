// target_runner as the tests build it: each download pauses 50 ms before
// it reopens the connection, instead of 5 s, and the pipe2 calls that
// ORVO_TEST_FAIL_PIPE2_CALLS names and the thread creations that
// ORVO_TEST_FAIL_THREAD_CALLS names fail (tests/support). The runner's only
// pipes are the wake-up pipes of its waits for the list file; its threads
// at start-up are the interrupt monitor's, the run timer's and the Ctrl-C
// handler's, in that order. Nothing else differs.
#include "runner/target_runner_main.h"
#include "target_client/vw_target.h"

int main(int argc, char **argv) {
  Vw_Target::download_wait_ms = 50;
  return Target_Runner_Main(argc, argv);
}
