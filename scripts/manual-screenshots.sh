#!/usr/bin/env bash
# The pictures of the manual (F1), in Dutch and in English: the real program under openbox on
# Xvfb, on fresh demo stores in a scratch home, driven with the keyboard and the mouse as a user
# would. The language comes from the "Language" setting. Saves to support/help/images/ (Dutch)
# and support/help/en/images/ (English), each picture cut to its window, or to the upper part of
# the main window where the list's hint is:
#   eerste-start      the window without any mail store: the hint with its two buttons
#   opslag-ontbreekt  an identity whose store is not there
#   opruimen          "Opruimen..." over the whole store, older than 5 days, with its preview
#   opruimen-klaar    the summary after Start
#   archief           "Archief..." after a strip of the Inbox with the archive on
#   archief-terug     the message after "Terugzetten"
#   imap-wachtwoord   the password asked for an IMAP account
#   imap-certificaat  the certificate of a server this computer does not know
#   imap-wachten      a folder the server keeps waiting: the activity dialog with Cancel
#   laden-afgebroken  the list after that Cancel
#   imap-instellingen the preferences with the IMAP account
#   imap-account      a new account, filled in
# The IMAP server is a private Dovecot on 127.0.0.1 with a certificate of the run, reached
# through a small relay that holds back the server's bytes while the file $scratch/stall exists.
# Nothing leaves the machine and no keyring is reached.
# Usage: scripts/manual-screenshots.sh [build-dir] (default build/; it must hold app/trimlet and
# cli/trimlet-cli); ONLY=part-of-a-name takes only the matching scenes (eerste-start,
# opslag-ontbreekt, opruimen, archief, imap), LANGS=nl or LANGS=en only one language.
set -euo pipefail
source "$(dirname "$0")/screenshot-env.sh"
cli="$build/cli/trimlet-cli"
out_nl="$root/support/help/images"
out_en="$root/support/help/en/images"
mkdir -p "$out_nl" "$out_en"
dovecot_pid=
relay_pid=
cleanup() {
    [[ -n $relay_pid ]] && kill "$relay_pid" 2>/dev/null || true
    [[ -n $dovecot_pid ]] && kill "$dovecot_pid" 2>/dev/null || true
    [[ -n $dovecot_pid ]] && wait "$dovecot_pid" 2>/dev/null || true
    rm -rf "$scratch"
}
trap cleanup EXIT
# No keyring: the password is asked, and nothing is stored outside the scratch home.
export DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/velotrim-screenshots
export XDG_CACHE_HOME="$scratch/home/.cache" XDG_DATA_HOME="$scratch/home/.local/share"
# The program's own messages go to a log of the run, shown when a scene fails.
export exe LOG="$scratch/trimlet.log"
ids="$XDG_CONFIG_HOME/Brannick/Identities.conf"

# The keys and titles of each language, as the templates and translations/trimlet_en.ts have
# them.
set_language() {
    if [[ $1 == nl ]]; then
        export K_SETTINGS=alt+s K_CLEANUP=alt+r K_WHOLE=alt+h K_START=alt+t K_YES=alt+j \
            K_ARCHIVE=alt+f K_RESTORE=alt+t K_ADD=alt+t K_TRUST=alt+v \
            T_CLEANUP="Velotrim - Opruimen" T_ARCHIVE="Velotrim - Archief" \
            T_SETTINGS="Velotrim - Instellingen" T_ACCOUNT="Velotrim - IMAP-account" \
            T_PASSWORD="Velotrim - Wachtwoord" T_CERTIFICATE="Velotrim - Certificaat" \
            ACCOUNT_NAME=Thuis ID_USB=USB-schijf \
            ID_SERVER=Werk DIR=$out_nl
    else
        export K_SETTINGS=alt+t K_CLEANUP=alt+c K_WHOLE=alt+w K_START=alt+t K_YES=alt+y \
            K_ARCHIVE=alt+a K_RESTORE=alt+r K_ADD=alt+a K_TRUST=alt+t \
            T_CLEANUP="Velotrim - Clean up" T_ARCHIVE="Velotrim - Archive" \
            T_SETTINGS="Velotrim - Settings" T_ACCOUNT="Velotrim - IMAP account" \
            T_PASSWORD="Velotrim - Password" T_CERTIFICATE="Velotrim - Certificate" \
            ACCOUNT_NAME=Home ID_USB="USB disk" \
            ID_SERVER=Work DIR=$out_en
    fi
}

# fresh_store: a new demo Maildir for the next scene, as $MAILDIR.
fresh_store() {
    rm -rf "$scratch/Maildir" "$scratch/home/Archief"
    python3 "$root/scripts/make-demo-maildir.py" "$scratch/Maildir" >/dev/null
    export MAILDIR="$scratch/Maildir"
}

# scene NAME LANGUAGE STEPS: writes the settings file with that language, starts openbox and the
# program on an Xvfb screen and runs the bash STEPS, which may use `find_window PATTERN` (sets
# $dlg to the newest visible window whose title matches), `save FILE [WINDOW [GEOMETRY]]` and
# $pid; then closes everything.
scene() {
    local name=$1 language=$2 steps=$3
    [[ -n ${ONLY:-} && $name != *$ONLY* ]] && return 0
    printf '[Settings]\nwp.left=0\nwp.top=0\nwp.right=800\nwp.bottom=600\nLanguage=%s\n' \
        "$language" > "$XDG_CONFIG_HOME/Brannick/parclip.conf"
    NAME="$name ($language)" STEPS=$steps xvfb-run -a -s "-screen 0 1280x900x24" bash -c '
        set -uo pipefail
        find_window() {
            dlg=
            for _ in $(seq 1 120); do
                dlg=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | tail -1) &&
                    [[ -n $dlg ]] && break
                sleep 0.25
            done
            [[ -n $dlg ]] || { echo "$NAME: no window \"$1\"" >&2; return 1; }
            sleep 1.5
        }
        save() {
            local file="$DIR/$1.png"
            # Without a window import would wait for a click on one.
            [[ -n ${2:-$dlg} ]] || { echo "$NAME: no window for $1" >&2; return 1; }
            import -window "${2:-$dlg}" ${3:+-crop "$3" +repage} -strip \
                -define png:compression-level=9 "$file"
            echo "saved $file"
        }
        openbox >/dev/null 2>&1 & wm=$!
        sleep 1
        "$exe" 2>>"$LOG" & pid=$!
        find_window "^Velotrim 1.07 - Brannick Software\$" || true
        win=$dlg
        # The first step that fails ends the scene (set -e holds only outside a tested command).
        (set -e; eval "$STEPS"); status=$?
        ((status == 0)) || { echo "$NAME: a step failed; the program said:" >&2
                             tail -n 20 "$LOG" >&2; }
        kill $pid 2>/dev/null; wait $pid 2>/dev/null || true
        kill $wm 2>/dev/null || true
        exit $status
    ' || failed+=("$name ($language)")
}
failed=()

# A port on 127.0.0.1 that nobody listens on now.
free_port() {
    python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

# A private Dovecot on 127.0.0.1 with the demo store as the mail of user "anna", and a
# certificate of the run for mail.example.com that no one signed but itself. As root, Dovecot's
# own users log in and the mail belongs to "nobody"; otherwise all is ours.
start_server() {
    local d="$scratch/dovecot" uid gid login internal
    mkdir -p "$d/mail/anna" "$d/run" "$d/state"
    # Dovecot's processes run as other users and must reach the folder.
    chmod 755 "$scratch" "$d"
    openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 \
        -subj "/O=Example/CN=mail.example.com" -keyout "$d/key.pem" -out "$d/cert.pem" \
        2>/dev/null
    python3 "$root/scripts/make-demo-maildir.py" "$d/mail/anna/Maildir" >/dev/null
    if [[ $(id -u) == 0 ]]; then
        uid=$(id -u nobody) gid=$(id -g nobody) login=dovenull internal=dovecot
        chown -R nobody: "$d/mail"
    else
        uid=$(id -u) gid=$(id -g) login=$(id -un) internal=$(id -un)
    fi
    printf 'anna:{PLAIN}geheim:%s:%s::%s/mail/anna::\n' "$uid" "$gid" "$d" > "$d/passwd"
    imaps_port=$(free_port)
    cat > "$d/dovecot.conf" <<CONF
base_dir = $d/run
state_dir = $d/state
log_path = $d/dovecot.log
protocols = imap
listen = 127.0.0.1
ssl = yes
ssl_cert = <$d/cert.pem
ssl_key = <$d/key.pem
default_login_user = $login
default_internal_user = $internal
first_valid_uid = $uid
last_valid_uid = $uid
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
    port = 0
  }
  inet_listener imaps {
    address = 127.0.0.1
    port = $imaps_port
    ssl = yes
  }
}
CONF
    dovecot -F -c "$d/dovecot.conf" & dovecot_pid=$!
    # The relay: every byte both ways, but the server's only while $scratch/stall is absent.
    relay_port=$(free_port)
    python3 - "$relay_port" "$imaps_port" "$scratch/stall" <<'PY' &
import os, socket, sys, threading, time
listen, target, stall = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3]
def pump(src, dst, hold):
    try:
        while data := src.recv(65536):
            while hold and os.path.exists(stall):
                time.sleep(0.1)
            dst.sendall(data)
    except OSError:
        pass
    for s in (src, dst):
        try:
            s.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass
srv = socket.create_server(("127.0.0.1", listen))
while True:
    client, _ = srv.accept()
    server = socket.create_connection(("127.0.0.1", target))
    threading.Thread(target=pump, args=(client, server, False), daemon=True).start()
    threading.Thread(target=pump, args=(server, client, True), daemon=True).start()
PY
    relay_pid=$!
    for _ in $(seq 1 100); do
        python3 -c 'import socket, sys; socket.create_connection(("127.0.0.1", int(sys.argv[1])))' \
            "$imaps_port" 2>/dev/null && return 0
        sleep 0.1
    done
    echo "the private Dovecot did not start: $(tail -n 5 "$d/dovecot.log" 2>/dev/null)" >&2
    exit 1
}
export STALL="$scratch/stall"
if [[ -z ${ONLY:-} || imap == *$ONLY* ]]; then
    start_server
fi

for language in ${LANGS:-nl en}; do
set_language "$language"

# Nothing set up: no identities file, no $MAILDIR, no ~/Maildir.
rm -f "$ids"
MAILDIR= scene eerste-start "$language" '
    sleep 2; save eerste-start "$win" 800x202+0+0'

# An identity whose store is not there, as a disk that is not connected.
printf '[usb]\nStore="/media/usb/Maildir"\nUsername="%s"\n' "$ID_USB" > "$ids"
scene opslag-ontbreekt "$language" '
    sleep 2; save opslag-ontbreekt "$win" 800x202+0+0'
rm -f "$ids"

# The cleanup over the whole demo store, of the mail older than 5 days.
fresh_store
scene opruimen "$language" '
    sleep 3
    xdotool windowactivate --sync "$win" 2>/dev/null || true
    xdotool key "$K_CLEANUP"
    find_window "^$T_CLEANUP\$"
    xdotool key "$K_WHOLE"; sleep 1
    xdotool key Tab Tab Tab; xdotool type "5d"; sleep 4
    save opruimen
    xdotool key "$K_START"; sleep 2
    xdotool key "$K_YES"; sleep 6
    find_window "^Velotrim\$"
    save opruimen-klaar
    xdotool key Return; sleep 1'

# The archive: trimlet-cli strips the Inbox with the identity'"'"'s archive on, the window shows
# what was kept and puts it back.
fresh_store
printf '[demo]\nStore="%s"\nUsername="Demo"\nArchive="~/Archief"\n' "$MAILDIR" > "$ids"
"$cli" --store "$MAILDIR" strip Inbox --all >/dev/null
scene archief "$language" '
    sleep 3
    xdotool windowactivate --sync "$win" 2>/dev/null || true
    xdotool key "$K_ARCHIVE"
    find_window "^$T_ARCHIVE\$"
    xdotool key Tab Tab Tab; sleep 0.5
    xdotool key Home shift+End; sleep 1
    save archief
    xdotool key "$K_RESTORE"; sleep 4
    find_window "^Velotrim\$"
    save archief-terug
    xdotool key Return; sleep 1'
rm -f "$ids"

# An IMAP account: its password, its certificate, a folder the server keeps waiting and Cancel,
# then the preferences with the account and a new one being added.
printf '[werk]\nStore="imaps://anna@127.0.0.1:%s/"\nUsername="%s"\n' "${relay_port:-0}" \
    "$ID_SERVER" > "$ids"
rm -f "$STALL"
scene imap "$language" '
    find_window "^$T_PASSWORD\$"
    xdotool windowactivate --sync "$dlg" 2>/dev/null || true
    xdotool type geheim
    save imap-wachtwoord
    xdotool key Return
    find_window "^$T_CERTIFICATE\$"
    save imap-certificaat
    xdotool key "$K_TRUST"
    find_window "^Velotrim 1.07 - Brannick Software\$"
    win=$dlg
    sleep 4
    # The server holds back its answers; a click on the second folder waits for it.
    touch "$STALL"
    xdotool mousemove --window "$win" 60 138 click 1
    find_window "^Velotrim\$"
    save imap-wachten
    xdotool key --window "$dlg" Return 2>/dev/null || true
    sleep 2
    save laden-afgebroken "$win" 800x202+0+0
    # F5 reads the folder again, now that the server answers.
    rm -f "$STALL"
    xdotool windowactivate --sync "$win" 2>/dev/null || true
    xdotool key F5; sleep 2
    for _ in $(seq 1 60); do
        xdotool search --onlyvisible --name "^Velotrim\$" >/dev/null 2>&1 || break
        sleep 0.5
    done
    sleep 2
    xdotool key "$K_SETTINGS"
    find_window "^$T_SETTINGS\$"
    save imap-instellingen
    xdotool key --window "$dlg" "$K_ADD"
    find_window "^$T_ACCOUNT\$"
    xdotool type --window "$dlg" "$ACCOUNT_NAME"
    xdotool key --window "$dlg" Tab
    xdotool type --window "$dlg" mail.example.com
    xdotool key --window "$dlg" Tab Tab Tab
    xdotool type --window "$dlg" anna.de.vries@example.com
    sleep 1
    save imap-account
    xdotool key --window "$dlg" Escape 2>/dev/null || true
    sleep 1; xdotool key Escape; sleep 1'
rm -f "$ids"

done
((${#failed[@]} == 0)) || { echo "no pictures from: ${failed[*]}" >&2; exit 1; }
