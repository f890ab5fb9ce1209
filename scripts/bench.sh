#!/usr/bin/env bash
# Builds Kestrex (optimised, with debug information) and runs the benchmarks, pinned to one core
# when taskset is there. Arguments go to kestrex-bench; without any, every benchmark runs five
# times and the mean, median and spread of each are shown.
#
#   scripts/bench.sh                                  # all, five repetitions
#   scripts/bench.sh --benchmark_filter=BM_HostStep   # one family
#
# The build folder is build/ unless BUILD_DIR says otherwise.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

build=${BUILD_DIR:-build}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKESTREX_BENCH=ON
cmake --build "$build" --target kestrex-bench

if [ $# -eq 0 ]; then
    set -- --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
fi
pin=()
if command -v taskset >/dev/null 2>&1; then
    pin=(taskset -c "$(( $(nproc) - 1 ))")
fi
"${pin[@]}" "$build/bin/kestrex-bench" "$@"
