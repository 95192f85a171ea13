#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine, builds everything and runs all tests:
# the release build, its Debian package (installed, run and removed again when run as root), the
# AddressSanitizer + UBSan builds (without Qt, and of the Qt window library with its tests), and a
# short run of every fuzz target.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"

export QT_QPA_PLATFORM=offscreen
# Every build this script makes treats warnings as errors.
export VT_WERROR=ON
export QTWEBENGINE_DISABLE_SANDBOX=1

passed=0
failed=0
# What failed, repeated at the end so that the last lines of a long log name it.
failures=()
# Runs ctest in a build folder and adds its counts to the totals.
run_ctest() {
    local dir=$1 log
    log=$(mktemp)
    local status=0
    (cd "$dir" && ctest --output-on-failure -j "$(nproc)") 2>&1 | tee "$log" || status=1
    local line
    line=$(grep -E 'tests passed, [0-9]+ tests failed out of [0-9]+' "$log" | tail -n 1)
    local name
    while read -r name; do
        failures+=("$dir: $name")
    done < <(sed -n '/^The following tests FAILED:/,/^$/p' "$log" | grep -E '^[[:space:]]+[0-9]+ - ' |
        sed -E 's/^[[:space:]]+//')
    rm -f "$log"
    if [[ -z "$line" ]]; then
        failures+=("$dir: ctest did not finish")
        failed=$((failed + 1))
        return 1
    fi
    local total fails
    total=$(sed -E 's/.* out of ([0-9]+).*/\1/' <<<"$line")
    fails=$(sed -E 's/.* ([0-9]+) tests failed.*/\1/' <<<"$line")
    passed=$((passed + total - fails))
    failed=$((failed + fails))
    return $status
}

status=0
echo "== format (.clang-format)"
# Every C++ file of the project follows the committed format.
mapfile -t sources < <(git -C "$root" ls-files '*.cpp' '*.h')
if (cd "$root" && clang-format --dry-run --Werror "${sources[@]}"); then
    passed=$((passed + 1))
else
    echo "clang-format: the files above differ from .clang-format (clang-format -i FILE fixes them)"
    failed=$((failed + 1))
    failures+=("format")
    status=1
fi

echo "== release build"
"$root/scripts/build.sh" release
run_ctest "$root/build" || status=1

echo "== real mail from other projects' test data, in LF and CR LF form"
corpus="$root/build/corpus"
# The corpus comes from Debian's package archive; a machine whose package lists are stale
# updates them once.
if ! "$root/scripts/gather-corpus.sh" "$corpus"; then
    sudo_cmd=()
    [[ $(id -u) -ne 0 ]] && sudo_cmd=(sudo)
    "${sudo_cmd[@]}" apt-get update -qq
    "$root/scripts/gather-corpus.sh" "$corpus" || true
fi
if python3 "$root/tests/corpus/run_corpus.py" --cli "$root/build/cli/trimlet-cli" --corpus "$corpus"; then
    passed=$((passed + 1))
else
    failed=$((failed + 1))
    failures+=("corpus")
    status=1
fi

echo "== Debian package: lintian, installed with apt, both programs run from it, removed again"
package_log=$(mktemp)
if "$root/scripts/check-package.sh" "$root/build" 2>&1 | tee "$package_log"; test "${PIPESTATUS[0]}" -eq 0; then
    passed=$((passed + 1))
else
    failed=$((failed + 1))
    # Its own last lines say why; repeated at the end, where a reader of the log looks first.
    failures+=("Debian package check: $(tail -n 5 "$package_log" | tr '\n' ' ')")
    status=1
fi
rm -f "$package_log"

echo "== AddressSanitizer + UBSan build"
"$root/scripts/build.sh" asan
ASAN_OPTIONS=detect_leaks=1 run_ctest "$root/build-asan" || status=1

echo "== AddressSanitizer + UBSan build of the Qt window library and its tests"
"$root/scripts/build.sh" asan-gui
# QtWebEngine's Chromium deletes objects through a type of another size (WebContentsAdapter
# teardown); ASan can only switch that check off per process, so it is off for these tests alone.
# Two frames per allocation stack keep the suppressions to what those libraries allocate
# themselves (see lsan-qt.supp); for a longer stack, run the failing test again with
# malloc_context_size=30 and without the suppressions.
ASAN_OPTIONS=detect_leaks=1:new_delete_type_mismatch=0:malloc_context_size=2 \
    LSAN_OPTIONS=suppressions="$root/scripts/lsan-qt.supp" UBSAN_OPTIONS=print_stacktrace=1 \
    run_ctest "$root/build-asan-gui/tests/app" || status=1

if [[ -x "$root/scripts/fuzz.sh" ]]; then
    echo "== fuzz smoke run"
    if FUZZ_SECONDS=${FUZZ_SECONDS:-15} "$root/scripts/fuzz.sh"; then
        passed=$((passed + 1))
    else
        failed=$((failed + 1))
        failures+=("fuzz smoke run")
        status=1
    fi
fi

for f in "${failures[@]}"; do
    echo "failed: $f"
done
echo "tests: $passed passed, $failed failed"
exit $status
