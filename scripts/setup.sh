#!/usr/bin/env bash
# Installs the build tools and libraries Kestrex needs, with apt-get, but only what is missing:
# when everything is present it changes nothing and returns at once.
#
#   scripts/setup.sh [--windows]
#
# --windows: also what the Windows cross-build and its tests need (mingw-w64, Wine and its
# preloader, GoogleTest's source).
set -euo pipefail

missing=()
need_tool() {  # need_tool COMMAND PACKAGE
    command -v "$1" >/dev/null 2>&1 || missing+=("$2")
}
need_file() {  # need_file PACKAGE PATH-PATTERN...
    local package=$1
    shift
    local pattern
    for pattern in "$@"; do
        if compgen -G "$pattern" >/dev/null; then
            return 0
        fi
    done
    missing+=("$package")
}

need_tool cmake cmake
need_tool node nodejs
need_tool npm npm
need_tool ninja ninja-build
need_tool g++ g++
need_tool clang clang
need_tool xmllint libxml2-utils  # the tests check the JUnit reports against their schema
# Headless Chromium for the browser tests and the pictures, when asked for (.ci/run and
# scripts/pictures.sh ask); without it the browser tests are skipped.
if [ "${KESTREX_WITH_CHROMIUM:-0}" = 1 ]; then
    need_tool chromium chromium
fi
need_file libgtest-dev /usr/include/gtest/gtest.h
need_file libgmock-dev /usr/include/gmock/gmock.h
need_file libbenchmark-dev /usr/include/benchmark/benchmark.h
need_file libboost-dev /usr/include/boost/beast.hpp
need_file libclang-rt-14-dev "/usr/lib/llvm-14/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a" \
    "/usr/lib/llvm-14/lib/clang/*/lib/linux/libclang_rt.asan-x86_64.a"
if [ "${1:-}" = "--windows" ]; then
    need_tool x86_64-w64-mingw32-g++-posix g++-mingw-w64-x86-64-posix
    need_file wine64 /usr/lib/wine/wine64 /usr/bin/wine64
    # Without it Wine now and then cannot reserve its fixed addresses, and a program fails to
    # start ("failed to map the shared user data"): about one start in two thousand here.
    need_file wine64-preloader /usr/lib/wine/wine64-preloader
    need_file googletest /usr/src/googletest/CMakeLists.txt
fi

# The replay page's packages (three.js, esbuild, puppeteer-core) from web/package-lock.json,
# again whenever the lock file is newer than what was installed.
web_packages() {
    local web
    web="$(cd "$(dirname "$0")/.." && pwd)/web"
    if [ ! -f "$web/node_modules/.package-lock.json" ] ||
        [ "$web/package-lock.json" -nt "$web/node_modules/.package-lock.json" ]; then
        echo "setup: installing the replay page's packages (npm ci in web/)"
        (cd "$web" && npm ci --no-audit --no-fund --loglevel=error)
    fi
}

if [ ${#missing[@]} -eq 0 ]; then
    web_packages
    exit 0
fi

echo "setup: installing ${missing[*]}"
sudo=()
if [ "$(id -u)" -ne 0 ]; then
    if command -v sudo >/dev/null 2>&1; then
        sudo=(sudo)
    else
        echo "setup: missing ${missing[*]}, and not root to install them" >&2
        exit 1
    fi
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq "${missing[@]}"
web_packages
