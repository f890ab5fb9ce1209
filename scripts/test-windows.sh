#!/usr/bin/env bash
# Cross-builds Kestrex for 64-bit Windows with mingw-w64 and runs every test under Wine.
#
#   scripts/test-windows.sh [BUILD_FOLDER] [CMAKE_OPTION...]
#
# The build folder is the first argument when it does not start with '-', else
# BUILD_DIR_WINDOWS, else build-windows/. The CMake options (such as -DKESTREX_WERROR=ON) are
# passed to the configure step. Wine keeps a prefix of its own in BUILD_FOLDER/wine. The tests run
# CTEST_PARALLEL_LEVEL at once (default: one per processor).
# scripts/compare-e2e.sh then compares the end-to-end outputs with those of a Linux build.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh --windows

build=${BUILD_DIR_WINDOWS:-build-windows}
if [ $# -gt 0 ] && [ "${1#-}" = "$1" ]; then
    build=$1
    shift
fi
mkdir -p "$build"
export WINEPREFIX="$(cd "$build" && pwd)/wine"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="  # no .NET or browser engine: nothing to offer to install
wine=$(command -v wine64 || echo /usr/lib/wine/wine64)
wineserver=$(command -v wineserver || echo /usr/lib/wine/wineserver64)

# The prefix is made once (some ten seconds). One wineserver serves the whole run, so that a test
# program starts in about 0.1 s rather than 3 s, and it is stopped again at the end. Wine's own
# services are started here with nothing to inherit: started by the first program of the build
# or of the tests, they would hold its output pipe open and ninja or ctest would wait for them.
quiet() { "$@" </dev/null >/dev/null 2>&1; }
if [ ! -d "$WINEPREFIX/drive_c" ]; then
    quiet "$wine" wineboot --init
    quiet "$wineserver" -w  # until the server that wineboot started has ended
    if [ ! -d "$WINEPREFIX/drive_c" ]; then
        echo "test-windows: Wine could not make its prefix $WINEPREFIX" >&2
        exit 1
    fi
fi
quiet "$wineserver" -p || true  # fails only when a server of this prefix runs already
trap 'quiet "$wineserver" -k || true' EXIT
quiet "$wine" wineboot

cmake -S . -B "$build" -G Ninja --toolchain cmake/mingw-w64.cmake "$@"
cmake --build "$build"

# The tests' temporary roots lie in the prefix's TEMP folder. Wine does not delete a loaded DLL,
# so roots holding one stay until their process has ended: they are cleared here.
clear_roots() { rm -rf "$WINEPREFIX"/drive_c/users/*/Temp/kestrex-*; }
clear_roots
jobs=${CTEST_PARALLEL_LEVEL:-$(nproc)}  # tests at once
status=0
(cd "$build" && ctest --output-on-failure -j"$jobs") || status=$?
# The examples, as scripts/test.sh runs them.
if [ $status -eq 0 ]; then
    "$wine" "$build/bin/kestrex-sim.exe" test examples/ -j"$jobs" \
        --junit "$build/examples-junit.xml" || status=$?
fi
clear_roots
exit $status
