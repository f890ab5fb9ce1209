#!/usr/bin/env bash
# Builds Kestrex (optimised, with debug information) and runs the benchmarks, pinned to one core
# when taskset is there (BM_RecordingCost is not pinned in a whole run: the recorder writes on a
# thread of its own). Arguments go to kestrex-bench; without any, every benchmark runs five times
# and the mean, median and spread of each are shown, and then the instructions of one driving
# vehicle's step are counted, plain and recorded. BM_RecordingCost runs on a root laid out by
# `kestrex-sim init`.
#
#   scripts/bench.sh                                  # all, five repetitions, then the count
#   scripts/bench.sh --benchmark_filter=BM_HostStep   # one family
#   scripts/bench.sh --step-instructions              # the count alone
#
# The count: callgrind runs `kestrex-sim run` on one KESTREX1 driving in circles
# (bench/drive/) for 10 s and for 110 s; the difference of the two runs' instructions over the
# 5,000 steps between them is one step, the run's loop included, without what a run costs once
# (loading, the first steps, the end). Recorded, the same is counted for each thread: the run's
# own and the recorder's. Instruction counts do not depend on the machine's load.
#
# The build folder is build/ unless BUILD_DIR says otherwise.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

build=${BUILD_DIR:-build}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKESTREX_BENCH=ON

# Instructions of the run named by its script, as callgrind counts them; with a second argument,
# recorded, the count of each thread (the run's first) on a line of its own. What is left for
# the recorder when the run ends is taken on the run's thread (record::Pipe::Close): it is
# counted as the recorder's.
instructions() {
    local dir="$build/bench-drive" record=() threads=()
    rm -f "$dir"/callgrind.out*
    if [ $# -gt 1 ]; then
        record=(--record "$dir/drive.kxr")
        threads=(--separate-threads=yes)
    fi
    valgrind --tool=callgrind "${threads[@]}" --callgrind-out-file="$dir/callgrind.out" \
        "$build/bin/kestrex-sim" run bench/drive/drive.scn --script "bench/drive/$1" \
        --root "$dir/root" "${record[@]}" >/dev/null 2>"$dir/valgrind.log"
    if [ $# -gt 1 ]; then
        local run recorder close
        run=$(sed -n 's/^summary: //p' "$dir/callgrind.out-01")
        recorder=$(sed -n 's/^summary: //p' "$dir/callgrind.out-02")
        close=$(callgrind_annotate --inclusive=yes --threshold=100 "$dir/callgrind.out-01" |
            awk '/pipe.cpp:record::Pipe::Close\(\)/ && !n++ { gsub(",", "", $1); print $1 }')
        echo $((run - ${close:-0}))
        echo $((recorder + ${close:-0}))
    else
        sed -n 's/^summary: //p' "$dir/callgrind.out"
    fi
}

step_instructions() {
    if ! command -v valgrind >/dev/null 2>&1; then
        echo "bench: valgrind is not installed; no instruction count" >&2
        return 0
    fi
    cmake --build "$build" --target kestrex-sim KESTREX1 kestrex_ummu_standin \
        kestrex_sound_standin kestrex_mesh kestrex_waves
    mkdir -p "$build/bench-drive"
    "$build/bin/kestrex-sim" init "$build/bench-drive/root" >/dev/null
    local short long step
    short=$(instructions drive-10.script)
    long=$(instructions drive-110.script)
    step=$(( (long - short) / 5000 ))
    echo "one driving vehicle's step: $step instructions" \
        "(callgrind: $long for 110 s less $short for 10 s, over 5000 steps)"
    local -a short2 long2
    mapfile -t short2 < <(instructions drive-10.script record)
    mapfile -t long2 < <(instructions drive-110.script record)
    local run=$(( (long2[0] - short2[0]) / 5000 )) encoder=$(( (long2[1] - short2[1]) / 5000 ))
    echo "recorded: $run instructions on the run's thread ($(( (run - step) * 100 / step ))% more)," \
        "$encoder on the recorder's"
}

if [ "${1:-}" = "--step-instructions" ]; then
    step_instructions
    exit 0
fi

cmake --build "$build" --target kestrex-bench kestrex-sim KESTREX1 kestrex_ummu_standin \
    kestrex_sound_standin kestrex_mesh kestrex_waves
"$build/bin/kestrex-sim" init "$build/bench-root" >/dev/null
export KESTREX_BENCH_ROOT="$build/bench-root"
last=$(( $(nproc) - 1 ))
pin=()
if command -v taskset >/dev/null 2>&1; then
    pin=(taskset -c "$last")
fi
if [ $# -gt 0 ]; then
    "${pin[@]}" "$build/bin/kestrex-bench" "$@"
    exit 0
fi
"${pin[@]}" "$build/bin/kestrex-bench" --benchmark_filter=-BM_RecordingCost \
    --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
"$build/bin/kestrex-bench" --benchmark_filter=BM_RecordingCost
step_instructions
