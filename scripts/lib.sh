# shellcheck shell=bash
# What the scripts in scripts/ and bench/ share. Sourced, never run; it sets no shell options.
# Sourcing it sets $root (the top of the tree) and exports $VT_LIB (this file), so that the
# `bash -c` scripts run under xvfb-run can `source "$VT_LIB"` for the window functions.
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
export VT_LIB="$root/scripts/lib.sh"

# vt_need_built FILE...: fails, naming the missing program and the command that builds them all.
vt_need_built() {
    local f
    for f in "$@"; do
        [[ -x $f ]] && continue
        echo "no $f: build first (cmake --build ${build:-$root/build} --target ${*##*/})" >&2
        return 1
    done
}

# vt_free_port: prints a port on 127.0.0.1 that nobody listens on now.
vt_free_port() {
    python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

# vt_screenshot_env [BUILD]: the program to run, where pictures go, and a scratch home with a
# fresh demo store, so that no setting or store of the user is touched. Sets build, exe, out,
# scratch; exports MAILDIR, HOME, XDG_CONFIG_HOME and the locale. The caller removes $scratch.
vt_screenshot_env() {
    build=${1:-$root/build}
    exe="$build/app/trimlet"
    out="$root/docs/screenshots"
    vt_need_built "$exe" || exit 1
    mkdir -p "$out"
    scratch=$(mktemp -d)
    python3 "$root/scripts/make-demo-maildir.py" "$scratch/Maildir" >/dev/null
    export MAILDIR="$scratch/Maildir" HOME="$scratch/home" XDG_CONFIG_HOME="$scratch/home/.config"
    export QTWEBENGINE_DISABLE_SANDBOX=1 LANG=nl_NL.UTF-8 TZ=Europe/Amsterdam
    mkdir -p "$XDG_CONFIG_HOME/Brannick"
}

# vt_settings WIDTH HEIGHT [LINE...]: the program's settings file with a window of that size at
# the top left of the screen and the LINEs.
vt_settings() {
    printf '[Settings]\nwp.left=0\nwp.top=0\nwp.right=%d\nwp.bottom=%d\n' "$1" "$2" \
        > "$XDG_CONFIG_HOME/Brannick/parclip.conf"
    shift 2
    (($# == 0)) || printf '%s\n' "$@" >> "$XDG_CONFIG_HOME/Brannick/parclip.conf"
}

# vt_wait_window PATTERN [TRIES [SECONDS]]: prints the newest visible window whose title matches,
# polling TRIES times (60) SECONDS apart (0.5); fails, saying so, when none appears.
vt_wait_window() {
    local id try
    for ((try = 0; try < ${2:-60}; try++)); do
        ((try == 0)) || sleep "${3:-0.5}"
        id=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | tail -1) || true
        [[ -n $id ]] && { echo "$id"; return 0; }
    done
    echo "${NAME:+$NAME: }no window \"$1\"" >&2
    return 1
}

# vt_start_main COMMAND...: starts the program in the background ($pid), waits for its main
# window ($win) and gives it 4 s to fill in; ends it again when no window appears.
vt_start_main() {
    "$@" & pid=$!
    win=$(vt_wait_window "^Velotrim 1.07") || { vt_stop; return 1; }
    sleep 4
}

# vt_stop: ends the program that vt_start_main started.
vt_stop() {
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
}

# vt_mail_owner: prints the uid and gid that a private Dovecot's mail belongs to. Dovecot refuses
# root for mail users: as root the mail is nobody's; otherwise it is ours.
vt_mail_owner() {
    if [[ $(id -u) == 0 ]]; then echo "$(id -u nobody) $(id -g nobody)"; else echo "$(id -u) $(id -g)"; fi
}

# vt_dovecot_user DIR NAME PASSWORD: adds a mail user of the private Dovecot in DIR, whose
# Maildir is DIR/mail/NAME/Maildir (for the caller to fill).
vt_dovecot_user() {
    local uid gid
    read -r uid gid < <(vt_mail_owner)
    mkdir -p "$1/mail/$2"
    echo "$2:{PLAIN}$3:$uid:$gid::$1/mail/$2::nodelay=yes" >> "$1/passwd"
}

# vt_dovecot_start DIR [SUBJECT]: starts a private Dovecot on 127.0.0.1 for the users of DIR,
# plain IMAP on $vt_imap_port and, with SUBJECT, IMAPS on $vt_imaps_port with a certificate of
# the run for that subject (DIR/cert.pem) that no one signed but itself. Sets $vt_dovecot_pid;
# fails with its log when it does not answer.
vt_dovecot_start() {
    local d=$1 subject=${2:-} uid gid login internal ssl_lines="ssl = no" try
    read -r uid gid < <(vt_mail_owner)
    # As root Dovecot's own users log in and must reach the mail; otherwise all is ours.
    if [[ $(id -u) == 0 ]]; then
        login=dovenull internal=dovecot
        chown -R nobody: "$d/mail"
    else
        login=$(id -un) internal=$(id -un)
    fi
    mkdir -p "$d/run" "$d/state"
    chmod 755 "$d"
    vt_imap_port=$(vt_free_port)
    vt_imaps_port=0
    if [[ -n $subject ]]; then
        openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 \
            -subj "$subject" -keyout "$d/key.pem" -out "$d/cert.pem" >/dev/null 2>&1
        vt_imaps_port=$(vt_free_port)
        ssl_lines="ssl = yes
ssl_cert = <$d/cert.pem
ssl_key = <$d/key.pem"
    fi
    cat > "$d/dovecot.conf" <<CONF
base_dir = $d/run
state_dir = $d/state
log_path = $d/dovecot.log
protocols = imap
listen = 127.0.0.1
$ssl_lines
default_login_user = $login
default_internal_user = $internal
first_valid_uid = $uid
last_valid_uid = $uid
disable_plaintext_auth = no
auth_mechanisms = plain login
passdb {
  driver = passwd-file
  args = scheme=PLAIN username_format=%u $d/passwd
}
userdb {
  driver = passwd-file
  args = username_format=%u $d/passwd
}
mail_location = maildir:~/Maildir
namespace inbox {
  inbox = yes
  separator = /
  mailbox Sent {
    special_use = \Sent
  }
  mailbox Trash {
    special_use = \Trash
  }
  mailbox Drafts {
    special_use = \Drafts
  }
}
service imap-login {
  inet_listener imap {
    address = 127.0.0.1
    port = $vt_imap_port
  }
  inet_listener imaps {
    address = 127.0.0.1
    port = $vt_imaps_port
$([[ -n $subject ]] && echo "    ssl = yes")
  }
}
CONF
    "${DOVECOT:-/usr/sbin/dovecot}" -F -c "$d/dovecot.conf" > "$d/dovecot.out" 2>&1 &
    vt_dovecot_pid=$!
    for ((try = 0; try < 250; try++)); do
        (exec 3<>"/dev/tcp/127.0.0.1/$vt_imap_port") 2>/dev/null && return 0
        kill -0 "$vt_dovecot_pid" 2>/dev/null || break
        sleep 0.1
    done
    echo "the private Dovecot did not start:" >&2
    tail -n 5 "$d/dovecot.out" "$d/dovecot.log" >&2 2>/dev/null
    return 1
}

# vt_dovecot_stop: ends the private Dovecot, by force after 5 s; its folder stays.
vt_dovecot_stop() {
    [[ -n ${vt_dovecot_pid:-} ]] || return 0
    kill "$vt_dovecot_pid" 2>/dev/null || true
    for _ in $(seq 50); do kill -0 "$vt_dovecot_pid" 2>/dev/null || break; sleep 0.1; done
    kill -9 "$vt_dovecot_pid" 2>/dev/null || true
    wait "$vt_dovecot_pid" 2>/dev/null || true
    vt_dovecot_pid=
}

# vt_bench_env [BUILD]: what every benchmark reads: $build, the peers' kit beside the tree
# ($peers, or PEERS_DIR) and $python (or PYTHON).
vt_bench_env() {
    build=${1:-$root/build}
    peers=${PEERS_DIR:-$root/../shared/peers}
    python=${PYTHON:-python3}
}

# vt_need_peers FILE...: fails unless the peers' kit holds those files.
vt_need_peers() {
    local f
    for f in "$@"; do
        [[ -f $peers/$f ]] || { echo "no peers in $peers (set PEERS_DIR)" >&2; return 1; }
    done
}

# vt_need_time: fails unless GNU time, which the benchmarks measure with, is there.
vt_need_time() {
    command -v /usr/bin/time >/dev/null || { echo "needs /usr/bin/time (Debian package 'time')" >&2; return 1; }
}

# vt_median: prints the median of the numbers on stdin, one a line.
vt_median() {
    sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'
}

# vt_make_corpus DIR ARGS...: the peers' generator makes the Maildir DIR with ARGS, unless
# DIR.stamp says it did so with this generator before.
vt_make_corpus() {
    local out=$1 stamp
    shift
    stamp="$* $(md5sum "$peers/gen_corpus.py" | cut -d' ' -f1)"
    [[ $(cat "$out.stamp" 2>/dev/null) == "$stamp" ]] && return 0
    rm -rf "${out:?}"
    "$python" "$peers/gen_corpus.py" "$@" --maildir "$out" >/dev/null
    echo "$stamp" > "$out.stamp"
}
