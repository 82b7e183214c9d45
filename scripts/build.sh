#!/usr/bin/env bash
# Builds everything (installing the Debian packages it needs), then runs an
# example program on the simulated target.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build
if [ -x scripts/run_example.sh ]; then
  scripts/run_example.sh build
fi
