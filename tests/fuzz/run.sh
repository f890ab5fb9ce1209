#!/usr/bin/env bash
# Builds the fuzz targets with clang and libFuzzer in a build folder of their own, replays each
# target's corpus, then fuzzes each target for a while, starting from a copy of its corpus so
# that the repository is not written. A finding is kept in BUILD/fuzz-findings/ and fails the run.
#
#   tests/fuzz/run.sh [BUILD_FOLDER] [SECONDS_PER_TARGET]
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build-fuzz}
case $build in /*) ;; *) build="$PWD/$build" ;; esac
seconds=${2:-25}
targets=(crew_line ummu_version transfer_record arrival_names host_scenario host_script host_paths
    recording mesh_file live_input)

CXX=clang++ cmake -S . -B "$build" -G Ninja -DKESTREX_FUZZ=ON -DKESTREX_WERROR=ON \
    -DKESTREX_BENCH=OFF >/dev/null
cmake --build "$build" --target "${targets[@]/#/kestrex_fuzz_}"
(cd "$build" && ctest --output-on-failure -R '^fuzz_corpus_')

findings="$build/fuzz-findings"
work=$(mktemp -d "${TMPDIR:-/tmp}/kestrex-fuzz-XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$findings"
status=0
for target in "${targets[@]}"; do
    mkdir -p "$work/$target"
    cp tests/fuzz/corpus/"$target"/* "$work/$target/"
    log="$work/$target.log"
    if "$build/bin/kestrex_fuzz_$target" -max_total_time="$seconds" -print_final_stats=1 \
        -artifact_prefix="$findings/$target-" "$work/$target" >"$log" 2>&1; then
        runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
        echo "fuzz $target: ${runs:-?} executions in ${seconds} s, no finding"
    else
        echo "fuzz $target: FINDING, input kept in $findings" >&2
        grep -E "invariant broken|ERROR|runtime error|SUMMARY" "$log" | head -5 >&2 || true
        status=1
    fi
done
exit $status
