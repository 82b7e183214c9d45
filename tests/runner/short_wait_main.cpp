// target_runner as the tests build it: each download pauses 50 ms before
// it reopens the connection, instead of 5 s. Nothing else differs.
#include "runner/target_runner_main.h"
#include "target_client/vw_target.h"

int main(int argc, char **argv) {
  Vw_Target::download_wait_ms = 50;
  return Target_Runner_Main(argc, argv);
}
