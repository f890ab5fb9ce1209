#!/usr/bin/env bash
# Tries the packages as a module author meets them: the Debian package made with cpack in
# BUILD_FOLDER, unpacked into a scratch folder, then from its files alone: kestrex-sim --version,
# an installed example run as a test, and `kestrex-sim new` whose project builds against the
# package and passes its test, and fails it once its thrust is broken. With a Windows build
# folder as well, its zip is made and unpacked and tried the same way under Wine (the version, an
# example, and the new project cross-built against it).
#
#   scripts/test-package.sh BUILD_FOLDER [WINDOWS_BUILD_FOLDER]
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(cd "${1:?usage: scripts/test-package.sh BUILD_FOLDER [WINDOWS_BUILD_FOLDER]}" && pwd)
windows=${2:+$(cd "$2" && pwd)}

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
say() { echo "test-package: $*"; }
fail() { echo "test-package: FAILED: $*" >&2; exit 1; }

(cd "$build" && cpack -G DEB >/dev/null)
deb=$(ls "$build"/packages/kestrex_*.deb | head -n 1)
[ -f "$deb" ] || fail "cpack made no .deb in $build/packages"
dpkg-deb -x "$deb" "$scratch/root"
prefix=$scratch/root/opt/kestrex
sim=$prefix/bin/kestrex-sim

# Nothing below reads the project's source: only the unpacked package, in a folder of its own.
cd "$scratch"
version=$("$sim" --version)
case "$version" in
    "kestrex-sim "[0-9]*" (host interface "[0-9]*")") say "$version" ;;
    *) fail "kestrex-sim --version printed '$version'" ;;
esac
"$sim" test "$prefix/share/kestrex/examples/eva.scn" || fail "the installed example failed"

"$sim" new lander "$scratch/lander" >/dev/null
(cd lander && KESTREX_PREFIX=$prefix ./ci.sh >"$scratch/ci.log" 2>&1) ||
    { cat "$scratch/ci.log"; fail "the new project did not build or pass its test"; }
grep -q "ok .*tests/hover" "$scratch/lander/build/Testing/Temporary/LastTest.log" ||
    fail "the new project's test did not run its case"
say "kestrex-sim new lander: builds against the package, its test passes"
sed -i 's/kThrust = 9000/kThrust = 0/' lander/lander.cpp
if (cd lander && KESTREX_PREFIX=$prefix ./ci.sh >"$scratch/ci.log" 2>&1); then
    fail "the new project's test passed with its thrust broken"
fi
say "with its thrust broken, its test fails"

if [ -n "$windows" ]; then
    (cd "$windows" && cpack -G ZIP >/dev/null)
    zip=$(ls "$windows"/packages/kestrex-*-windows-x64.zip | head -n 1)
    [ -f "$zip" ] || fail "cpack made no zip in $windows/packages"
    mkdir "$scratch/win" && (cd "$scratch/win" && cmake -E tar xf "$zip")
    wprefix=$(ls -d "$scratch"/win/kestrex-*)
    export WINEPREFIX=$windows/wine WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
    wine=$(command -v wine64 || echo /usr/lib/wine/wine64)
    wversion=$("$wine" "$wprefix/bin/kestrex-sim.exe" --version </dev/null | tr -d '\r')
    [ "$wversion" = "$version" ] || fail "the Windows kestrex-sim says '$wversion', not '$version'"
    "$wine" "$wprefix/bin/kestrex-sim.exe" test "$wprefix/share/kestrex/examples/eva.scn" \
        </dev/null || fail "the installed example failed under Wine"
    # The same project cross-built against the zip, its root laid out and tested under Wine.
    "$sim" new lander "$scratch/wlander" >/dev/null
    cat >"$scratch/wlander/mingw.cmake" <<TOOLCHAIN
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static -Wl,--exclude-libs,ALL")
set(CMAKE_CROSSCOMPILING_EMULATOR $wine)
TOOLCHAIN
    (cd "$scratch/wlander" &&
        cmake -S . -B build --toolchain mingw.cmake -DCMAKE_PREFIX_PATH="$wprefix" &&
        cmake --build build && ctest --test-dir build --output-on-failure) \
        >"$scratch/wci.log" 2>&1 </dev/null ||
        { cat "$scratch/wci.log"; fail "the new project did not cross-build or pass under Wine"; }
    say "the Windows zip: $wversion, an installed example and a new project pass under Wine"
fi
say "passed"
