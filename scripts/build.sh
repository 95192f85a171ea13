#!/usr/bin/env bash
# Builds the project. Usage: scripts/build.sh [release|asan|asan-gui] (default release).
# Build folders: build/ (release), build-asan/ (AddressSanitizer + UBSan, no Qt), build-asan-gui/
# (AddressSanitizer + UBSan, the Qt window library and its tests only).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
kind=${1:-release}
targets=()
case "$kind" in
    release) dir="$root/build";      flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo) ;;
    asan)    dir="$root/build-asan"; flags=(-DCMAKE_BUILD_TYPE=Debug -DVT_SANITIZE=ON -DVT_BUILD_BENCH=OFF -DVT_BUILD_GUI=OFF) ;;
    # A folder of its own, so that the sanitizer options the window tests need (scripts/test.sh)
    # reach them alone; app_tests alone, as build-asan/ already runs the other test programs.
    asan-gui) dir="$root/build-asan-gui"; targets=(--target app_tests)
              flags=(-DCMAKE_BUILD_TYPE=Debug -DVT_SANITIZE=ON -DVT_BUILD_BENCH=OFF -DVT_BUILD_GUI=ON) ;;
    *) echo "usage: $0 [release|asan|asan-gui]" >&2; exit 2 ;;
esac
# Warnings are errors for CI and for the test command (VT_WERROR=ON); a developer's own builds
# keep going on a warning.
werror=${VT_WERROR:-OFF}
[[ -n "${CI:-}" ]] && werror=ON
cmake -S "$root" -B "$dir" -G Ninja -DVT_WERROR=$werror "${flags[@]}" >/dev/null
cmake --build "$dir" -j "$(nproc)" "${targets[@]}"
