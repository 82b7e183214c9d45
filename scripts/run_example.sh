#!/usr/bin/env bash
# Runs example programs on the simulated target from the build folder given.
set -euo pipefail
build=${1:-build}
examples="$build/examples"
run="$build/simtarget/simrun"
echo "== simrun hello.omf"
"$run" "$examples/hello.omf"
echo "== simrun echo_args.omf one \"two three\""
"$run" "$examples/echo_args.omf" one "two three"
