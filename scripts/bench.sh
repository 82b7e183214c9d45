#!/usr/bin/env bash
# Speed figures, each measured in one run and, where the simulated target's
# own driver (simrun) does the same work, printed as a ratio against it.
#
#   scripts/bench.sh [build folder]
#
# One function per figure; add a figure by adding its function and calling
# it at the end. The runner measured is the test build of target_runner,
# whose only difference is a shorter pause in each download; no figure
# includes that pause.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}

if [ ! -f "$build/build.ninja" ] && [ ! -f "$build/Makefile" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$build" --target target_runner_short_wait bench_probe simrun examples zentha_bench >/dev/null

runner="$build/tests/runner/target_runner_short_wait"
probe="$build/tests/runner/bench_probe"
simrun="$build/simtarget/simrun"
examples="$build/examples"

# a / b with two decimals.
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "inf" }'; }

# The median of the numbers on standard input, one a line.
median() {
  sort -g | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

# The runner relaying 10 MiB of a program's console output, against simrun
# running the same program: from the first byte of output to the last,
# median of 7 runs each, taken in turns.
figure_console_relay() {
  local runner_times=() simrun_times=() runner_s simrun_s
  for _ in $(seq 7); do
    runner_times+=("$("$probe" span "$runner" -N sim "$examples/flood.zef")")
    simrun_times+=("$("$probe" span "$simrun" "$examples/flood.zef")")
  done
  runner_s=$(printf '%s\n' "${runner_times[@]}" | median)
  simrun_s=$(printf '%s\n' "${simrun_times[@]}" | median)
  printf 'console relay, 10 MiB:        runner %.3f s, simrun %.3f s, ratio %s (goal <= 1.2)\n' \
    "$runner_s" "$simrun_s" "$(ratio "$runner_s" "$simrun_s")"
}

# zentha relaying the same 10 MiB through a debugger session, from
# DMSG_DO_GO to the report of the program's end, against simrun's span;
# median of 7 each.
figure_zentha_relay() {
  local simrun_times=() zentha_s simrun_s
  zentha_s=$("$build/tests/daemon/zentha_bench" relay)
  for _ in $(seq 7); do
    simrun_times+=("$("$probe" span "$simrun" "$examples/flood.zef")")
  done
  simrun_s=$(printf '%s\n' "${simrun_times[@]}" | median)
  printf 'zentha relay, 10 MiB:         zentha %.3f s, simrun %.3f s, ratio %s\n' \
    "$zentha_s" "$simrun_s" "$(ratio "$zentha_s" "$simrun_s")"
}

# Processor time of a run in which the program waits 10 s for console input
# (then gets the line "quit" and ends), against simrun's; and the runner's
# share of one core over those 10 s.
figure_idle_cpu() {
  local runner_s simrun_s
  runner_s=$("$probe" idle-cpu 10 "$runner" -N sim "$examples/console_echo.zef")
  simrun_s=$("$probe" idle-cpu 10 "$simrun" "$examples/console_echo.zef")
  printf 'waiting 10 s for input:       runner %.3f s CPU (%s%% of a core), simrun %.3f s CPU, ratio %s (goal <= 1.2, < 5%%)\n' \
    "$runner_s" "$(awk -v c="$runner_s" 'BEGIN { printf "%.1f", c * 10 }')" \
    "$simrun_s" "$(ratio "$runner_s" "$simrun_s")"
}

# From SIGINT to the runner's stop report, median of 20 runs.
figure_interrupt_report() {
  local times=()
  for _ in $(seq 20); do
    times+=("$("$probe" interrupt "running " "stopped by user interrupt" \
      "$runner" -v -N sim "$examples/forever.zef")")
  done
  printf 'SIGINT to the stop report:    median %.1f ms of 20 (goal < 50 ms)\n' \
    "$(printf '%s\n' "${times[@]}" | median)"
}

# zentha answering DMSG_READ_MEM of 496 bytes through descriptors 8 and 9,
# against a bare 512-byte ping-pong between two processes over pipes; the
# median of 15 alternating batches of 2000 round trips each, all on one
# processor.
figure_zentha_read_mem() {
  local zentha_us pipe_us
  read -r zentha_us pipe_us < <("$build/tests/daemon/zentha_bench")
  printf 'zentha DMSG_READ_MEM, 496 B:  zentha %.1f us, pipe ping-pong %.1f us, ratio %s (goal <= 1.5)\n' \
    "$zentha_us" "$pipe_us" "$(ratio "$zentha_us" "$pipe_us")"
}

# zentha relaying chatter.zef, which writes without a pause, for 2 s: the
# pauses of 50 ms or more between successive reads of the output it relays.
# Its look for a departed debugger at each turn of the wait must not hold
# the relay up.
figure_zentha_relay_pauses() {
  printf 'zentha relay pauses >= 50 ms in 2 s:  %s (goal 0)\n' \
    "$("$build/tests/daemon/zentha_bench" pauses)"
}

figure_console_relay
figure_zentha_relay
figure_idle_cpu
figure_interrupt_report
figure_zentha_read_mem
figure_zentha_relay_pauses
