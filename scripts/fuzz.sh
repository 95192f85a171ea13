#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (AddressSanitizer + UBSan) and runs each for a bounded
# time. FUZZ_SECONDS (default 60) is the time per target; corpora grow in fuzz/corpus-<target>/
# (not committed) and start from the committed seeds in fuzz/seeds/<target>/ and the mail fixtures.
# Prints one summary line per target: executions and crashes.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${FUZZ_SECONDS:-60}
build="$root/build-fuzz"
targets=(fuzz_message fuzz_header fuzz_content_coding fuzz_encoded_word fuzz_removal fuzz_imap_fetch)

CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DVT_WERROR="${VT_WERROR:-OFF}" -DVT_FUZZ=ON -DVT_BUILD_GUI=OFF -DVT_BUILD_TESTS=OFF -DVT_BUILD_BENCH=OFF >/dev/null
buildlog=$(mktemp)
if ! cmake --build "$build" -j "$(nproc)" --target "${targets[@]}" >"$buildlog" 2>&1; then
    tail -n 60 "$buildlog"
    exit 1
fi
rm -f "$buildlog"

status=0
for t in "${targets[@]}"; do
    corpus="$root/fuzz/corpus-$t"
    mkdir -p "$corpus" "$root/fuzz/artifacts"
    seeds=()
    [[ -d "$root/fuzz/seeds/$t" ]] && seeds+=("$root/fuzz/seeds/$t")
    [[ "$t" == fuzz_message && -d "$root/tests/data/mime" ]] && seeds+=("$root/tests/data/mime")
    [[ "$t" == fuzz_removal ]] && seeds+=("$root/tests/data/removal" "$root/tests/data/mime")
    log=$(mktemp)
    if LSAN_OPTIONS="suppressions=$root/fuzz/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}" "$build/fuzz/$t" -max_total_time="$seconds" -max_len=65536 -timeout=20 -rss_limit_mb=2048 \
        -artifact_prefix="$root/fuzz/artifacts/$t-" -print_final_stats=1 \
        "$corpus" "${seeds[@]}" >"$log" 2>&1; then
        crashes=0
    else
        crashes=1
        status=1
        tail -n 40 "$log"
    fi
    # UBSan reports and goes on: a report is a finding all the same.
    if [[ $crashes == 0 ]] && grep -q "runtime error:" "$log"; then
        crashes=1
        status=1
        grep -m 5 -B 2 "runtime error:" "$log"
    fi
    runs=$(grep -E '^stat::number_of_executed_units' "$log" | awk '{print $2}' | tail -n 1)
    echo "fuzz: $t seconds=$seconds executions=${runs:-0} crashes=$crashes"
    rm -f "$log"
done
exit $status
