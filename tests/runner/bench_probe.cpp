// bench_probe: the measurements behind scripts/bench.sh, one per figure.
//
//   bench_probe span PROGRAM ARGS...
//       seconds from the program's first byte of output to its last
//   bench_probe idle-cpu SECONDS PROGRAM ARGS...
//       processor seconds the program used while its standard input stayed
//       open and empty for SECONDS (then closed)
//   bench_probe interrupt WAIT_TEXT REPORT_TEXT PROGRAM ARGS...
//       milliseconds from SIGINT (sent once the output shows WAIT_TEXT) to
//       the output showing REPORT_TEXT
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "program_run.h"

namespace {

using runner_test::Program_Run;
using runner_test::Run_Program;

Program_Run program_from(char **argv, int first, int argc) {
  Program_Run run;
  run.program = argv[first];
  for (int i = first + 1; i < argc; ++i)
    run.arguments.push_back(argv[i]);
  return run;
}

double seconds(std::chrono::steady_clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

int usage() {
  std::fprintf(stderr,
               "usage: bench_probe span PROGRAM ARGS...\n"
               "       bench_probe idle-cpu SECONDS PROGRAM ARGS...\n"
               "       bench_probe interrupt WAIT_TEXT REPORT_TEXT PROGRAM "
               "ARGS...\n");
  return 2;
}

} // namespace

int main(int argc, char **argv) {
  if (argc < 3)
    return usage();
  const std::string figure = argv[1];
  if (figure == "span") {
    auto result = Run_Program(program_from(argv, 2, argc));
    std::printf("%.6f\n", seconds(result.output_span));
  } else if (figure == "idle-cpu" && argc >= 4) {
    auto run = program_from(argv, 3, argc);
    run.input_delay = std::chrono::seconds(std::atoi(argv[2]));
    auto result = Run_Program(run);
    std::printf("%.6f\n", seconds(result.cpu_time));
  } else if (figure == "interrupt" && argc >= 5) {
    auto run = program_from(argv, 4, argc);
    run.interrupt_after = argv[2];
    run.report_after_signal = argv[3];
    auto result = Run_Program(run);
    if (result.signal_to_report == std::chrono::steady_clock::duration{}) {
      std::fprintf(stderr, "bench_probe: no report after the signal\n%s%s",
                   result.output.c_str(), result.errors.c_str());
      return 1;
    }
    std::printf("%.3f\n", seconds(result.signal_to_report) * 1000);
  } else {
    return usage();
  }
  return 0;
}
