#!/usr/bin/env bash
# Builds Kestrex and runs every test: the ctest suite, then the examples with kestrex-sim test
# (their JUnit report lands in BUILD_FOLDER/examples-junit.xml).
#
#   scripts/test.sh [BUILD_FOLDER] [CMAKE_OPTION...]
#
# The build folder is the first argument when it does not start with '-', else BUILD_DIR, else
# build/. The CMake options (such as -DKESTREX_SANITIZE=ON) are passed to the configure step.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

build=${BUILD_DIR:-build}
if [ $# -gt 0 ] && [ "${1#-}" = "$1" ]; then
    build=$1
    shift
fi
cmake -S . -B "$build" -G Ninja "$@"
cmake --build "$build"
# CMAKE_BUILD_PARALLEL_LEVEL, when set, limits the tests run at once as it limits the build.
jobs=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}
(cd "$build" && ctest --output-on-failure -j"$jobs")
# The examples are a suite of scenario tests too, run as an add-on author runs theirs.
"$build/bin/kestrex-sim" test examples/ -j"$jobs" --junit "$build/examples-junit.xml"
