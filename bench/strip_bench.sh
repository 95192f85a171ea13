#!/usr/bin/env bash
# End-to-end strip benchmark: `trimlet-cli strip FOLDER --all` on a generated Maildir (read,
# rebuild, checked replace with fsync and rename, purge of the deleted copies), timed from
# outside with its peak memory, beside Python's in-memory strip of the same messages.
#
#   bench/strip_bench.sh [BUILD_DIR]            (default: build)
#   RUNS=3 COUNT=300 SEED=1 LF=1 BENCH_DIR=/tmp/vt-strip-bench bench/strip_bench.sh build
#
# LF=1 makes the Maildir with LF line ends, as Maildir files on Linux are (default CR LF).
#
# Targets: end to end at least 4x faster than Python's strip alone, and peak memory below
# 3x the largest message plus 50 MB. Exit status 1 when a target is missed.
set -euo pipefail

source "$(dirname "$0")/../scripts/lib.sh"
vt_bench_env "${1:-}"
cli=$build/cli/trimlet-cli
runs=${RUNS:-3}
count=${COUNT:-300}
seed=${SEED:-1}
lf=${LF:-0}
dir=${BENCH_DIR:-/tmp/vt-strip-bench}

vt_need_built "$cli" || exit 2
vt_need_peers gen_corpus.py || exit 2
vt_need_time || exit 2

mkdir -p "$dir"
lf_flag=()
[ "$lf" = 1 ] && lf_flag=(--lf)
vt_make_corpus "$dir/corpus" --count "$count" --seed "$seed" "${lf_flag[@]}"
in_bytes=$(du -sb "$dir/corpus" | cut -f1)
largest=$(find "$dir/corpus/cur" "$dir/corpus/new" -type f -printf '%s\n' | sort -n | tail -1)
files=$(find "$dir/corpus/cur" "$dir/corpus/new" -type f | wc -l)


cli_secs=(); cli_kb=(); py_secs=()
for ((i = 1; i <= runs; i++)); do
  rm -rf "$dir/work"
  cp -a "$dir/corpus" "$dir/work"
  sync
  /usr/bin/time -f '%e %M' -o "$dir/time.txt" "$cli" --store "$dir/work" strip Inbox --all \
    > "$dir/strip.out" 2> "$dir/strip.err"
  read -r secs kb < "$dir/time.txt"
  cli_secs+=("$secs"); cli_kb+=("$kb")
  line=$("$python" "$peers/peer_python.py" "$dir/corpus")
  py_secs+=("$(sed -n 's/.* seconds=\([0-9.]*\).*/\1/p' <<<"$line")")
done
out_bytes=$(du -sb "$dir/work" | cut -f1)

cli_med=$(printf '%s\n' "${cli_secs[@]}" | vt_median)
kb_max=$(printf '%s\n' "${cli_kb[@]}" | sort -n | tail -1)
py_med=$(printf '%s\n' "${py_secs[@]}" | vt_median)
speedup=$(awk -v p="$py_med" -v c="$cli_med" 'BEGIN {printf "%.1f", (c > 0 ? p / c : 0)}')
limit_kb=$(( (3 * largest + 50 * 1000 * 1000) / 1024 ))

printf 'corpus: %d messages, %.1f MB, largest message %.1f MB (seed %s, %s line ends)\n' \
  "$files" "$(awk -v b="$in_bytes" 'BEGIN {print b / 1e6}')" "$(awk -v b="$largest" 'BEGIN {print b / 1e6}')" \
  "$seed" "$([ "$lf" = 1 ] && echo LF || echo 'CR LF')"
printf 'summary of the last run: %s\n' "$(cat "$dir/strip.out")"
printf 'store before the strip: %.1f MB; after: %.1f MB (Deleted Items included)\n' \
  "$(awk -v b="$in_bytes" 'BEGIN {print b / 1e6}')" "$(awk -v b="$out_bytes" 'BEGIN {print b / 1e6}')"
# Every rewritten file keeps the form of the file it replaced.
wrong_form=$({ find "$dir/work/cur" "$dir/work/new" -type f -exec grep -l $'\r$' {} + 2>/dev/null || true; } | wc -l)
[ "$lf" = 1 ] && printf 'files with CR LF line ends after the strip: %d\n' "$wrong_form"
printf '%-44s %10s %14s\n' "job (median of $runs)" "seconds" "peak RSS MB"
printf '%-44s %10s %14.1f\n' "trimlet-cli strip --all (end to end)" "$cli_med" "$(awk -v k="$kb_max" 'BEGIN {print k / 1024}')"
printf '%-44s %10s %14s\n' "python email strip (in memory, no writing)" "$py_med" "-"
printf 'speed-up: %sx (target >= 4x); memory limit %.1f MB\n' "$speedup" "$(awk -v k="$limit_kb" 'BEGIN {print k / 1024}')"

status=0
[ "$out_bytes" -lt "$in_bytes" ] || { echo "MISSED: the store did not shrink"; status=1; }
[ "$lf" = 1 ] && [ "$wrong_form" -gt 0 ] && { echo "MISSED: LF files written with CR LF"; status=1; }
awk -v s="$speedup" 'BEGIN {exit !(s >= 4)}' || { echo "MISSED: speed target"; status=1; }
[ "$kb_max" -lt "$limit_kb" ] || { echo "MISSED: memory target"; status=1; }
[ $status -eq 0 ] && echo "both targets met"
exit $status
