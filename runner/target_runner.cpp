// target_runner: runs linked executables on a target, one after the other.
#include "runner/target_runner_main.h"

int main(int argc, char **argv) { return Target_Runner_Main(argc, argv); }
