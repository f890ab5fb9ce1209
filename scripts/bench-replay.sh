#!/usr/bin/env bash
# Measures recording and the replay page (bench/replay/replay_bench.mjs): the cost of --record on
# 10 rovers driving for 10 minutes, bytes per vessel-minute, the page's load time in headless
# Chromium, and frames per second with 100 and 1000 rovers; then the page of 1000 rovers driving
# for 60 s (bench/replay/big_page_bench.mjs): its first frame, the whole recording read, the
# longest task meanwhile, its memory, and the page's own work per frame. Installs Chromium when
# missing.
#
#   scripts/bench-replay.sh [REPEATS]
#
# The build folder is build/ unless BUILD_DIR says otherwise.
set -euo pipefail
cd "$(dirname "$0")/.."
KESTREX_WITH_CHROMIUM=1 bash scripts/setup.sh
build=${BUILD_DIR:-build}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target kestrex-sim KESTREX1 kestrex_ummu_standin kestrex_sound_standin kestrex_mesh \
    kestrex_waves kestrex_viewer
build=$(cd "$build" && pwd)
node bench/replay/replay_bench.mjs "$build/bin/kestrex-sim" "$build/bench-replay" "${1:-5}"
node bench/replay/big_page_bench.mjs "$build/bin/kestrex-sim" "$build/bench-big-page" 60
