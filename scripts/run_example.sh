#!/usr/bin/env bash
# Runs example programs on the simulated target from the build folder given.
set -euo pipefail
build=${1:-build}
examples="$build/examples"
runner="$build/runner/target_runner"
echo "== target_runner -N sim $examples/hello.zef"
"$runner" -N sim "$examples/hello.zef"
echo "== target_runner -N sim $examples/echo_args.zef -a one \"two three\""
"$runner" -N sim "$examples/echo_args.zef" -a one "two three"
