#!/usr/bin/env bash
# Runs example programs on the simulated target from the build folder given.
set -euo pipefail
build=${1:-build}
examples="$build/examples"
if [ -x "$build/runner/target_runner" ]; then
  run=("$build/runner/target_runner" -N sim)
else
  run=("$build/simtarget/simrun")
fi
echo "== ${run[*]} $examples/hello.omf"
"${run[@]}" "$examples/hello.omf"
echo "== ${run[*]} $examples/echo_args.omf one \"two three\""
"${run[@]}" "$examples/echo_args.omf" one "two three"
