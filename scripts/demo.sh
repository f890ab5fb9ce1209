#!/usr/bin/env bash
# Builds Kestrex and runs the demo: one KESTREX1 on the plain starts its engine, drives ahead
# and stops; the run's output goes to standard output, its saved scenario into the build folder.
# The build folder is build/ unless BUILD_DIR says otherwise.
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
cd "$repo"
bash scripts/setup.sh

build=${BUILD_DIR:-build}
cmake -S . -B "$build" -G Ninja
cmake --build "$build"

build=$(cd "$build" && pwd)
rm -rf "$build/demo-root"
"$build/bin/kestrex-sim" init "$build/demo-root"
cd "$build"
"$build/bin/kestrex-sim" run "$repo/examples/demo.scn" --script "$repo/examples/demo.script" \
    --root "$build/demo-root"
