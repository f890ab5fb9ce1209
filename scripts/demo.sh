#!/usr/bin/env bash
# Builds Kestrex and runs the demo: one KESTREX1 on the plain starts its engine, drives ahead
# and stops; the run's output goes to standard output, its saved scenario into the build folder.
# The run is recorded (demo.kxr) and made into a replay page (demo.html) beside it, which the
# last line names: open it in a browser, it needs no network.
# The build folder is build/ unless BUILD_DIR says otherwise.
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
cd "$repo"
bash scripts/setup.sh

build=${BUILD_DIR:-build}
cmake -S . -B "$build" -G Ninja
# Only what the demo needs: kestrex-sim, the modules, the mesh, the waves and the page (the
# tests and benchmarks are built by scripts/test.sh).
cmake --build "$build" --target kestrex_tool

build=$(cd "$build" && pwd)
rm -rf "$build/demo-root"
"$build/bin/kestrex-sim" init "$build/demo-root"
cd "$build"
"$build/bin/kestrex-sim" run "$repo/examples/demo.scn" --script "$repo/examples/demo.script" \
    --root "$build/demo-root" --record "$build/demo.kxr"
if [ -f "$build/bin/assets/web/viewer.html" ]; then
    "$build/bin/kestrex-sim" view "$build/demo.kxr" -o "$build/demo.html" >/dev/null
    echo "Open $build/demo.html in a browser to watch the run."
else
    echo "The run is recorded in $build/demo.kxr; the replay page needs Node.js and npm" \
        "(scripts/setup.sh), then scripts/demo.sh again."
fi
