#!/usr/bin/env bash
# The message model and the store on the same generated mail in both line-end forms, beside the
# peers (GMime 3, Python's email compat32) in one run: parse + rebuild of the mixed corpus (MB/s)
# and of the small one (msgs/s), and listing a Maildir of small messages (msgs/s). LF is the usual
# form of Maildir files on Linux; CR LF is the form on the wire.
#
#   bench/lf_bench.sh [BUILD_DIR]              (default: build)
#   RUNS=3 COUNT=300 SMALL=5000 BIG=20000 SEED=1 BENCH_DIR=/tmp/vt-lf-bench PEERS_DIR=... bench/lf_bench.sh
#
# Needs libgmime-3.0-dev, gcc and make (scripts/install-deps.sh --bench).
set -euo pipefail

source "$(dirname "$0")/../scripts/lib.sh"
vt_bench_env "${1:-}"
runs=${RUNS:-3}
count=${COUNT:-300}
small=${SMALL:-5000}
big=${BIG:-20000}
seed=${SEED:-1}
dir=${BENCH_DIR:-/tmp/vt-lf-bench}
mime_bench=$build/bench/mime_bench
store_bench=$build/bench/store_bench

vt_need_built "$mime_bench" "$store_bench" || exit 2
vt_need_peers gen_corpus.py || exit 2
make -s -C "$peers" BUILD="$dir/bin"
gmime=$dir/bin/peer_gmime

# Corpora, made again only when their settings or the generator change.
gen_id=$(sha1sum "$peers/gen_corpus.py" | cut -c1-12)
gen() { # NAME STAMP ARGS...
    local out=$dir/$1 stamp="$2 gen=$gen_id"
    shift 2
    [[ -f $out.stamp && $(<"$out.stamp") == "$stamp" ]] && return
    rm -rf "$out"
    "$python" "$peers/gen_corpus.py" --seed "$seed" "$@" >/dev/null
    echo "$stamp" >"$out.stamp"
}
for form in crlf lf; do
    flag=()
    [[ $form == lf ]] && flag=(--lf)
    gen "mixed-$form" "count=$count seed=$seed" --count "$count" --out-dir "$dir/mixed-$form" "${flag[@]}"
    gen "small-$form" "small=$small seed=$seed" --big "$small" --out-dir "$dir/small-$form" "${flag[@]}"
    gen "bigmd-$form" "big=$big seed=$seed" --big "$big" --maildir "$dir/bigmd-$form" "${flag[@]}"
done

# The rebuilt output is checked once in both forms by the peers' checker. (Two From values of
# this corpus fail it in both forms: Python reads a name split inside a word across two encoded
# words with a space in it.)
for form in crlf lf; do
    rm -rf "$dir/verify"
    "$mime_bench" --dump "$dir/verify" "$dir/mixed-$form" >/dev/null
    echo "$form: $("$python" "$peers/verify.py" "$dir/mixed-$form" "$dir/verify" | tail -n 1)"
done

median() { # KEY CMD...: median of KEY= over $runs runs after one warm-up run
    local key=$1 vals=()
    shift
    "$@" >/dev/null 2>&1 || true
    for ((r = 1; r <= runs; r++)); do
        vals+=("$("$@" 2>/dev/null | sed -n "s|.*[[:space:]]$key=\([0-9.]*\).*|\1|p")")
    done
    printf '%s\n' "${vals[@]}" | sort -g | sed -n "$(((runs + 1) / 2))p"
}

printf '%-40s %14s %14s\n' "job (median of $runs)" "CR LF" "LF"
row() { # LABEL KEY CMD-PREFIX... (the corpus folder name is appended per form)
    local label=$1 key=$2 corpus=$3
    shift 3
    printf '%-40s %14s %14s\n' "$label" "$(median "$key" "$@" "$dir/$corpus-crlf")" \
        "$(median "$key" "$@" "$dir/$corpus-lf")"
}
row "velotrim strip, mixed (MB/s)" MB/s mixed "$mime_bench"
row "gmime strip, mixed (MB/s)" MB/s mixed "$gmime"
row "velotrim parse-only, mixed (MB/s)" MB/s mixed "$mime_bench" --parse-only
row "gmime parse-only, mixed (MB/s)" MB/s mixed "$gmime" --parse-only
row "velotrim strip, small (msgs/s)" msgs/s small "$mime_bench"
row "gmime strip, small (msgs/s)" msgs/s small "$gmime"
row "python compat32 strip, small (msgs/s)" msgs/s small "$python" "$peers/peer_python.py" --policy compat32
row "velotrim store listing, $big msgs (msgs/s)" msgs/s bigmd "$store_bench"
row "list_limit, $big msgs (msgs/s)" msgs/s bigmd "$dir/bin/list_limit"
