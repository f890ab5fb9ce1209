#!/usr/bin/env bash
# Records the demo, opens its replay page in headless Chromium at chosen moments and saves the
# README's pictures in docs/: the rover driving, the turret and gun turned, the beam on, an
# astronaut beside the open hatch. Installs Chromium when it is missing.
# The build folder is build/ unless BUILD_DIR says otherwise.
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
cd "$repo"
KESTREX_WITH_CHROMIUM=1 bash scripts/setup.sh

build=${BUILD_DIR:-build}
cmake -S . -B "$build" -G Ninja >/dev/null
cmake --build "$build"
build=$(cd "$build" && pwd)
work="$build/pictures"
rm -rf "$work"
mkdir -p "$work"
"$build/bin/kestrex-sim" init "$work/root" >/dev/null
(cd "$work" && "$build/bin/kestrex-sim" run "$repo/examples/demo.scn" \
    --script "$repo/examples/demo.script" --root "$work/root" --record "$work/demo.kxr" >/dev/null)
"$build/bin/kestrex-sim" view "$work/demo.kxr" -o "$work/demo.html" >/dev/null
node tests/browser/pictures.mjs "$work/demo.html" "$repo/docs"
