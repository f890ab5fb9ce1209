#!/usr/bin/env bash
# Compares what the end-to-end tests of two builds left behind, byte for byte: standard output
# and error, saved scenarios, hand-over files, logs and the generated mesh and waves, in each
# test's folder and root. Not compared: the modules, which are each system's own; the astronaut
# stand-in's class file, which names its module; recordings (.kxr), which keep every double
# whole, where the last bits of sin, cos and atan2 differ between the systems' C libraries
# (everything printed, with six decimals at most, is the same); and what the run stopped by a
# signal after a wall time printed, which differs from run to run. Saved scenarios (.scn) keep
# every double whole too: where their bytes differ, their words must be the same and their
# numbers within 1e-9 of each other, relative to their size (or 1e-12 near zero). Then the JUnit
# reports both suites left are checked against the schema (tests/runner/junit.xsd).
#
#   scripts/compare-e2e.sh [BUILD_A [BUILD_B]]     (default: build and build-windows)
#
# Run it after the tests of both builds (scripts/test.sh, scripts/test-windows.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
a=${1:-build}/tests/e2e/run
b=${2:-build-windows}/tests/e2e/run
for dir in "$a" "$b"; do
    if [ ! -d "$dir" ]; then
        echo "compare-e2e: no $dir (run the tests of that build first)" >&2
        exit 2
    fi
done

files() {
    (cd "$1" && find . -type f ! -path '*/root/Modules/*' ! -path '*/root/Config/Vessels/UMmu.cfg' \
        ! -name '*.kxr' ! -path './runner_interrupted/std*.txt' | LC_ALL=C sort)
}
if ! diff <(files "$a") <(files "$b") >&2; then
    echo "compare-e2e: the two builds' runs left different files (above)" >&2
    exit 1
fi
# Two saved scenarios with the same words and numbers within round-off of each other.
same_numbers() {
    awk -v other="$2" '
        function num(w) { return w ~ /^[-+]?([0-9]+\.?[0-9]*|\.[0-9]+)([eE][-+]?[0-9]+)?$/ }
        function near(x, y,   d, m) {
            d = x - y; if (d < 0) d = -d
            m = x < 0 ? -x : x; if (y > m) m = y; if (-y > m) m = -y
            return d <= 1e-12 || d <= 1e-9 * m
        }
        {
            if ((getline line < other) <= 0) exit 1
            n = split($0, p, /[ \t:,]+/)
            if (split(line, q, /[ \t:,]+/) != n) exit 1
            for (i = 1; i <= n; i++) {
                if (p[i] == q[i]) continue
                if (!num(p[i]) || !num(q[i]) || !near(p[i] + 0, q[i] + 0)) exit 1
            }
        }
        END { if ((getline line < other) > 0) exit 1 }' "$1"
}
compared=0
differ=0
while IFS= read -r f; do
    compared=$((compared + 1))
    case "$f" in
        *.scn | *.scn.again)
            if same_numbers "$a/$f" "$b/$f"; then continue; fi
            ;;
    esac
    if ! cmp -s "$a/$f" "$b/$f"; then
        differ=$((differ + 1))
        echo "compare-e2e: ${f#./} differs:" >&2
        cmp "$a/$f" "$b/$f" >&2 || true
    fi
done < <(files "$a")
if [ $compared -eq 0 ]; then
    echo "compare-e2e: no files to compare" >&2
    exit 1
fi
echo "compare-e2e: $compared files compared, $differ differ"

# The JUnit reports that a build's suite left (the test command's own test, and the examples'),
# checked against the schema here: the Windows suite cannot start xmllint under Wine, so its
# test keeps the report for this check.
if ! command -v xmllint >/dev/null; then
    echo "compare-e2e: xmllint is missing (scripts/setup.sh installs libxml2-utils)" >&2
    exit 2
fi
reports=0
for build in "${1:-build}" "${2:-build-windows}"; do
    if [ -f "$build/bin/kestrex-sim.exe" ] && [ ! -f "$build/tests/runner/junit-report.xml" ]; then
        echo "compare-e2e: no $build/tests/runner/junit-report.xml (run that build's tests)" >&2
        exit 2
    fi
    for report in "$build/tests/runner/junit-report.xml" "$build/examples-junit.xml"; do
        [ -f "$report" ] || continue
        if problems=$(xmllint --noout --schema tests/runner/junit.xsd "$report" 2>&1); then
            reports=$((reports + 1))
        else
            echo "$problems" >&2
            echo "compare-e2e: $report does not hold to tests/runner/junit.xsd (above)" >&2
            differ=$((differ + 1))
        fi
    done
done
echo "compare-e2e: $reports JUnit reports hold to the schema"
[ $differ -eq 0 ]
