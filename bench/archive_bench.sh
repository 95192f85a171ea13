#!/usr/bin/env bash
# What the archive costs: `trimlet-cli strip Inbox --all` on the generated mixed corpus (LF
# Maildir, ../shared/peers/gen_corpus.py) with and without `--archive`, each on a fresh copy:
# wall time and peak RSS (medians of RUNS), the bytes freed, and the archive's size split into the
# compressed originals and the attachment files. Run by hand.
#
#   bench/archive_bench.sh [BUILD_DIR]        RUNS=3 COUNT=300 SEED=1 BENCH_DIR=/tmp/vt-archive-bench
set -euo pipefail

source "$(dirname "$0")/../scripts/lib.sh"
vt_bench_env "${1:-}"
cli=$build/cli/trimlet-cli
runs=${RUNS:-3}
count=${COUNT:-300}
seed=${SEED:-1}
dir=${BENCH_DIR:-/tmp/vt-archive-bench}

vt_need_built "$cli" || exit 2
vt_need_peers gen_corpus.py || exit 2
vt_need_time || exit 2

mkdir -p "$dir"
vt_make_corpus "$dir/corpus" --count "$count" --seed "$seed" --lf

run() { # $1: label, rest: extra strip options
  local label=$1; shift
  local secs=() kbs=()
  for ((i = 1; i <= runs; i++)); do
    rm -rf "$dir/work" "$dir/archive"
    cp -a "$dir/corpus" "$dir/work"
    sync
    /usr/bin/time -f '%e %M' -o "$dir/time.txt" "$cli" --store "$dir/work" strip Inbox --all "$@" \
      > "$dir/strip.out" 2> "$dir/strip.err"
    read -r s kb < "$dir/time.txt"
    secs+=("$s"); kbs+=("$kb")
  done
  printf '%-16s %6.2f s  %7.1f MB peak RSS  (%s)\n' "$label" \
    "$(printf '%s\n' "${secs[@]}" | vt_median)" \
    "$(printf '%s\n' "${kbs[@]}" | vt_median | awk '{print $1 / 1024}')" "$(tail -n 1 "$dir/strip.out")"
}

before=$(du -sb "$dir/corpus" | cut -f1)
run "strip" 
run "strip --archive" --archive "$dir/archive"
after=$(du -sb "$dir/work" | cut -f1)
archive=$(du -sb "$dir/archive" | cut -f1)
originals=$(find "$dir/archive" -name original.eml.zst -printf '%s\n' | awk '{n += $1} END {print n + 0}')
files=$(find "$dir/archive" -type f ! -name original.eml.zst ! -name manifest.jsonl -printf '%s\n' |
  awk '{n += $1} END {print n + 0}')
echo "corpus: $before bytes; after strip: $after; freed: $((before - after))"
echo "archive: $archive bytes on disk ($(awk -v a="$archive" -v f="$((before - after))" 'BEGIN {printf "%.2f", a / f}')x the bytes freed):" \
  "originals (zstd) $originals, attachment files $files," \
  "entries $(grep -c '"state": "archived"' "$dir/archive/manifest.jsonl")"
rm -rf "$dir/work" "$dir/archive"
