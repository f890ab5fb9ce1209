#!/usr/bin/env bash
# Builds @NAME@ against the installed Kestrex package and runs its scenario tests; the JUnit
# report lands in build/@NAME@-junit.xml. Set KESTREX_PREFIX to the package's folder when it is
# not installed in a system place (for instance /opt/kestrex).
set -euo pipefail
cd "$(dirname "$0")"
prefix=${KESTREX_PREFIX:-/opt/kestrex}
cmake -S . -B build -DCMAKE_PREFIX_PATH="$prefix"
cmake --build build
ctest --test-dir build --output-on-failure
