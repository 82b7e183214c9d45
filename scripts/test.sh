#!/usr/bin/env bash
# Runs every test twice: in the normal build, and in a Debug build with
# AddressSanitizer and UndefinedBehaviorSanitizer whose locals that no path
# sets hold a fill pattern (CMakeLists.txt). The two builds, and then
# the two test runs, go side by side: many end-to-end tests spend most of
# their time in the download's fixed wait, so the test runs also take more
# tests at once than there are cores.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
cores=$(nproc)
tests_at_once=$((cores * 2))

# Warnings are errors here, so that a new warning fails the tests.
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVO_WARNINGS_AS_ERRORS=ON
cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=Debug -DORVO_SANITIZE=ON \
  -DORVO_WARNINGS_AS_ERRORS=ON

# Runs the command after $1 in the background, its output in log file $1.
run_logged() {
  local log=$1
  shift
  "$@" >"$log" 2>&1 &
}

# Waits for both jobs; shows each log; fails when either failed.
finish_both() {
  local first=$1 second=$2 first_log=$3 second_log=$4 status=0
  wait "$first" || status=1
  wait "$second" || status=1
  cat "$first_log" "$second_log"
  return $status
}

# A test that hangs fails after this many seconds, and the run goes on, so
# that its log is shown in minutes; the slowest test takes well under it,
# also on two cores in the sanitizer build.
test_timeout=600

logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT

run_logged "$logs/build.log" cmake --build build -j "$cores"
normal=$!
run_logged "$logs/build-sanitize.log" cmake --build build-sanitize -j "$cores"
sanitize=$!
finish_both $normal $sanitize "$logs/build.log" "$logs/build-sanitize.log"

run_logged "$logs/test.log" ctest --test-dir build --output-on-failure --timeout "$test_timeout" \
  -j "$tests_at_once"
normal=$!
run_logged "$logs/test-sanitize.log" \
  env ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build-sanitize --output-on-failure --timeout "$test_timeout" \
  -j "$tests_at_once"
sanitize=$!
finish_both $normal $sanitize "$logs/test.log" "$logs/test-sanitize.log"
