#!/usr/bin/env bash
# IMAP benchmark against a private Dovecot on 127.0.0.1: the store's listing of 10,000 small
# messages cold (no local cache) and warm (opened again), beside a bare client sending the same
# UID FETCH over a plain socket; then `trimlet-cli strip FOLDER --all` on 300 mixed messages
# (about 205 MB) beside the Python peer imap_peer.py doing the same strip on a fresh copy of the
# same account. Medians of RUNS. Run by hand; it takes a few minutes.
#
#   bench/imap_bench.sh [BUILD_DIR]            (default: build)
#   RUNS=3 SMALL=10000 COUNT=300 TLS=1 BENCH_DIR=/tmp/vt-imap-bench bench/imap_bench.sh build
#
# TLS=1 (default): the store goes through STARTTLS on imap:// and the peer through imaps, as a
# real account would; TLS=0 runs the server without TLS, so that every client speaks plain IMAP
# (the bare client always does). The generated corpora stay in BENCH_DIR/corpus for the next run;
# the server, its accounts and the cache are removed at the end.
#
# "client s" is the user and system time of the client process; the rest of its wall time it
# waited for the server (or, on a busy machine, for a core). The peer reads every message of the
# folder; the store reads only those whose structure (from the listing) shows an attachment.
#
# Targets: warm reopen of the 10,000 below 100 ms; cold listing at least half the bare client's
# speed; strip at least 3x faster than the Python peer. Exit status 1 when a target is missed.
set -euo pipefail

source "$(dirname "$0")/../scripts/lib.sh"
vt_bench_env "${1:-}"
cli=$build/cli/trimlet-cli
bench=$build/bench/imap_bench
runs=${RUNS:-3}
small=${SMALL:-10000}
count=${COUNT:-300}
tls=${TLS:-1}
dir=${BENCH_DIR:-/tmp/vt-imap-bench}
dovecot=${DOVECOT:-/usr/sbin/dovecot}

vt_need_built "$cli" "$bench" || exit 2
vt_need_peers gen_corpus.py imap_peer.py || exit 2
[ -x "$dovecot" ] || { echo "no $dovecot (scripts/install-deps.sh installs dovecot-imapd)" >&2; exit 2; }
command -v openssl >/dev/null || { echo "needs openssl" >&2; exit 2; }
vt_need_time || exit 2

# The corpora, generated once per generator version and size (LF, as Dovecot's Maildirs hold).
mkdir -p "$dir/corpus"
vt_make_corpus "$dir/corpus/small" --big "$small" --seed 1 --lf
vt_make_corpus "$dir/corpus/mixed" --count "$count" --seed 1 --lf

srv=$dir/server
cache=$dir/cache
stop_server() {
  vt_dovecot_stop
  rm -rf "${srv:?}" "${cache:?}"
}
trap stop_server EXIT
stop_server
mkdir -p "$srv/mail"

password=secret
echo "$password" > "$srv/password"
# An account per job: one to list, and a fresh copy of the mixed folder for every strip run of
# each client. Hard links cost no space, and safe here: Dovecot never writes a Maildir file in
# place (flags rename it, expunge unlinks it), and the accounts are made before it starts.
users=(list)
for ((i = 1; i <= runs; i++)); do users+=("ours$i" "py$i"); done
for u in "${users[@]}"; do
  vt_dovecot_user "$srv" "$u" "$password"
  md=$srv/mail/$u/Maildir
  if [ "$u" = list ]; then
    cp -al "$dir/corpus/small" "$md"
  else
    mkdir -p "$md"/{cur,new,tmp}
    cp -al "$dir/corpus/mixed" "$md/.Mixed"
    touch "$md/.Mixed/maildirfolder"
  fi
done

subject=
[ "$tls" = 1 ] && subject=/CN=localhost
vt_dovecot_start "$srv" "$subject" || exit 1
port=$vt_imap_port
sport=$vt_imaps_port
fingerprint=
[ "$tls" = 1 ] && fingerprint=$(openssl x509 -in "$srv/cert.pem" -noout -fingerprint -sha256 | sed 's/.*=//; s/://g')

store_opts=(--password-file "$srv/password")
[ "$tls" = 1 ] && store_opts+=(--fingerprint "$fingerprint")
cli_opts=(--password-command "cat $srv/password")
[ "$tls" = 1 ] && cli_opts+=(--fingerprint "$fingerprint")
peer_opts=(--host 127.0.0.1 --password-file "$srv/password" --folder Mixed)
if [ "$tls" = 1 ]; then peer_opts+=(--port "$sport" --ssl); else peer_opts+=(--port "$port"); fi
export XDG_CACHE_HOME=$cache

field() { sed -n "s/.* $1=\([0-9.]*\).*/\1/p" <<<"$2"; }
list_store() { "$bench" list --store "imap://list@127.0.0.1:$port/" "${store_opts[@]}"; }
list_bare() { "$bench" bare --port "$port" --user list --password-file "$srv/password"; }

# One untimed round first: Dovecot builds its index and cache of the folder (sizes of LF files,
# structures, the header fields) on the first FETCH, which no later run pays again.
list_bare > /dev/null
list_store > /dev/null

load_start=$(cut -d' ' -f1-3 /proc/loadavg)
bare=(); bare_fetch=(); bare_cpu=(); cold=(); cold_list=(); cold_cpu=(); warm=(); warm_open=(); rss=()
for ((i = 1; i <= runs; i++)); do
  line=$(list_bare)
  bare+=("$(field seconds "$line")"); bare_fetch+=("$(field fetch_s "$line")"); bare_cpu+=("$(field cpu_s "$line")")
  msgs_bare=$(field msgs "$line"); bytes_bare=$(field bytes "$line")
  rm -rf "${cache:?}"
  line=$(list_store)
  cold+=("$(field seconds "$line")"); cold_list+=("$(field list_s "$line")"); cold_cpu+=("$(field cpu_s "$line")")
  msgs_store=$(field msgs "$line"); rss+=("$(field peak_rss_mb "$line")")
  line=$(list_store)
  warm+=("$(field seconds "$line")"); warm_open+=("$(field open_s "$line")")
done

ours=(); ours_kb=(); ours_cpu=(); py=(); py_wall=()
for ((i = 1; i <= runs; i++)); do
  /usr/bin/time -f '%e %M %U %S' -o "$srv/time.txt" "$cli" --store "imap://ours$i@127.0.0.1:$port/" \
    "${cli_opts[@]}" strip Mixed --all > "$srv/strip.out" 2> "$srv/strip.err" ||
    { cat "$srv/strip.err" >&2; exit 1; }
  read -r secs kb user sys < "$srv/time.txt"
  ours+=("$secs"); ours_kb+=("$kb"); ours_cpu+=("$(awk -v u="$user" -v s="$sys" 'BEGIN {print u + s}')")
  /usr/bin/time -f '%e' -o "$srv/time.txt" "$python" "$peers/imap_peer.py" --user "py$i" \
    "${peer_opts[@]}" > "$srv/peer.out"
  py+=("$(field seconds "$(cat "$srv/peer.out")")"); py_wall+=("$(cat "$srv/time.txt")")
done
# What each client left in its folder: the messages are all there, the attachments gone.
folder_mb() { du -sb "$srv/mail/$1/Maildir/.Mixed/cur" "$srv/mail/$1/Maildir/.Mixed/new" | awk '{s += $1} END {printf "%.1f", s / 1e6}'; }
folder_n() { find "$srv/mail/$1/Maildir/.Mixed/cur" "$srv/mail/$1/Maildir/.Mixed/new" -type f | wc -l; }

m() { printf '%s\n' "$@" | vt_median; }
bare_med=$(m "${bare[@]}"); cold_med=$(m "${cold[@]}"); warm_med=$(m "${warm[@]}")
ours_med=$(m "${ours[@]}"); py_med=$(m "${py[@]}"); py_wall_med=$(m "${py_wall[@]}")
rate() { awk -v n="$1" -v s="$2" 'BEGIN {printf "%.0f", (s > 0 ? n / s : 0)}'; }

printf 'server: Dovecot %s on 127.0.0.1, %s; store over %s, peer over %s, bare client plain\n' \
  "$("$dovecot" --version | cut -d' ' -f1)" "$([ "$tls" = 1 ] && echo "TLS offered" || echo "no TLS")" \
  "$([ "$tls" = 1 ] && echo "imap:// + STARTTLS" || echo "plain imap://")" \
  "$([ "$tls" = 1 ] && echo imaps || echo "plain IMAP")"
printf 'listing: INBOX of %s messages; bare FETCH reply %.1f MB\n' "$msgs_store" "$(awk -v b="$bytes_bare" 'BEGIN {print b / 1e6}')"
printf 'load average: %s at the start, %s at the end (2 cores: above 2 means other work)\n' \
  "$load_start" "$(cut -d' ' -f1-3 /proc/loadavg)"
printf '%-52s %9s %9s %9s\n' "listing job (median of $runs)" seconds "msgs/s" "client s"
printf '%-52s %9s %9s %9s\n' "bare client: connect, login, select, UID FETCH" "$bare_med" "$(rate "$msgs_bare" "$bare_med")" "$(m "${bare_cpu[@]}")"
printf '%-52s %9s %9s\n' "  of which the UID FETCH alone" "$(m "${bare_fetch[@]}")" "$(rate "$msgs_bare" "$(m "${bare_fetch[@]}")")"
printf '%-52s %9s %9s %9s\n' "store, cold: open, log in, list (no cache)" "$cold_med" "$(rate "$msgs_store" "$cold_med")" "$(m "${cold_cpu[@]}")"
printf '%-52s %9s %9s\n' "  of which the listing after the folder is open" "$(m "${cold_list[@]}")" "$(rate "$msgs_store" "$(m "${cold_list[@]}")")"
printf '%-52s %9s %9s\n' "store, warm: the same again (cache kept)" "$warm_med" "$(rate "$msgs_store" "$warm_med")"
printf '%-52s %9s\n' "  of which connect, log in, open the folder" "$(m "${warm_open[@]}")"
printf 'store listing peak RSS: %s MB\n\n' "$(m "${rss[@]}")"

printf 'strip: folder Mixed of %s messages, %s MB before\n' "$(find "$dir/corpus/mixed/cur" -type f | wc -l)" \
  "$(du -sb "$dir/corpus/mixed/cur" | awk '{printf "%.1f", $1 / 1e6}')"
printf 'last run: trimlet-cli said: %s\n' "$(tail -1 "$srv/strip.out")"
printf 'last run: python peer said: %s\n' "$(cat "$srv/peer.out")"
printf 'after the last run: ours %s messages, %s MB; python %s messages, %s MB\n' \
  "$(folder_n "ours$runs")" "$(folder_mb "ours$runs")" "$(folder_n "py$runs")" "$(folder_mb "py$runs")"
printf '%-52s %9s %9s %9s\n' "strip job (median of $runs)" seconds "peak MB" "client s"
printf '%-52s %9s %9.1f %9s\n' "trimlet-cli strip Mixed --all (process, end to end)" "$ours_med" \
  "$(printf '%s\n' "${ours_kb[@]}" | sort -n | tail -1 | awk '{print $1 / 1024}')" "$(m "${ours_cpu[@]}")"
printf '%-52s %9s %9s\n' "python imap_peer.py (its own timing, after login)" "$py_med" -
printf '%-52s %9s %9s\n' "python imap_peer.py (process, end to end)" "$py_wall_med" -

status=0
ratio=$(awk -v b="$bare_med" -v c="$cold_med" 'BEGIN {printf "%.2f", (c > 0 ? b / c : 0)}')
speedup=$(awk -v p="$py_med" -v o="$ours_med" 'BEGIN {printf "%.1f", (o > 0 ? p / o : 0)}')
printf '\ntargets: warm reopen %s s (below 0.100); cold listing at %s of the bare client'"'"'s speed (at least 0.5); strip %sx the peer (at least 3x)\n' \
  "$warm_med" "$ratio" "$speedup"
awk -v w="$warm_med" 'BEGIN {exit !(w < 0.1)}' || { echo "MISSED: warm reopen"; status=1; }
awk -v r="$ratio" 'BEGIN {exit !(r >= 0.5)}' || { echo "MISSED: cold listing"; status=1; }
awk -v s="$speedup" 'BEGIN {exit !(s >= 3)}' || { echo "MISSED: strip speed"; status=1; }
[ "$msgs_store" = "$msgs_bare" ] || { echo "MISSED: the store listed $msgs_store messages, the bare client $msgs_bare"; status=1; }
[ $status -eq 0 ] && echo "all targets met"
exit $status
