#!/usr/bin/env bash
# Cleanup benchmark: the preview of `trimlet-cli clean` against the listing of the same folder,
# on the peers' mixed corpus (300 messages, about 205 MB) and on 100,000 small messages, both
# with LF line ends; then the real run against `strip` on the mixed corpus. Medians of RUNS.
#
#   bench/clean_bench.sh [BUILD_DIR]            (default: build)
#   RUNS=3 SMALL=100000 BENCH_DIR=/tmp/vt-clean-bench bench/clean_bench.sh build
#
# Targets: the preview at least half the listing's speed; the real run as fast as strip.
set -euo pipefail

source "$(dirname "$0")/../scripts/lib.sh"
vt_bench_env "${1:-}"
cli=$build/cli/trimlet-cli
runs=${RUNS:-3}
small=${SMALL:-100000}
dir=${BENCH_DIR:-/tmp/vt-clean-bench}

vt_need_built "$cli" || exit 2
vt_need_peers gen_corpus.py || exit 2

mkdir -p "$dir"
# Generated once per generator version and size; the preview writes nothing, so it is reused.
vt_make_corpus "$dir/mixed" --count 300 --seed 1 --lf
vt_make_corpus "$dir/small" --big "$small" --seed 1 --lf

seconds() { /usr/bin/time -f '%e' -o "$dir/time.txt" "$@" > /dev/null 2>&1; cat "$dir/time.txt"; }

printf '%-22s %10s %10s %8s\n' corpus "list s" "preview s" ratio
for name in mixed small; do
  list=(); preview=()
  for ((i = 1; i <= runs; i++)); do
    list+=("$(seconds "$cli" --store "$dir/$name" list Inbox)")
    preview+=("$(seconds "$cli" --store "$dir/$name" clean --all-folders)")
  done
  l=$(printf '%s\n' "${list[@]}" | vt_median)
  p=$(printf '%s\n' "${preview[@]}" | vt_median)
  printf '%-22s %10s %10s %8s\n' "$name" "$l" "$p" "$(awk -v l="$l" -v p="$p" 'BEGIN {printf "%.2f", l / p}')"
done

clean=(); strip=()
for ((i = 1; i <= runs; i++)); do
  rm -rf "$dir/work" && cp -a "$dir/mixed" "$dir/work" && sync
  clean+=("$(seconds "$cli" --store "$dir/work" clean --all-folders --yes)")
  rm -rf "$dir/work" && cp -a "$dir/mixed" "$dir/work" && sync
  strip+=("$(seconds "$cli" --store "$dir/work" strip Inbox --all)")
done
rm -rf "$dir/work"
printf '\n%-22s %10s\n' "mixed, end to end" seconds
printf '%-22s %10s\n' "clean --yes" "$(printf '%s\n' "${clean[@]}" | vt_median)"
printf '%-22s %10s\n' "strip --all" "$(printf '%s\n' "${strip[@]}" | vt_median)"
