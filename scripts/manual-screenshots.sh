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
source "$(dirname "$0")/lib.sh"
vt_screenshot_env "${1:-}"
cli="$build/cli/trimlet-cli"
out_nl="$root/support/help/images"
out_en="$root/support/help/en/images"
mkdir -p "$out_nl" "$out_en"
relay_pid=
cleanup() {
    [[ -n $relay_pid ]] && kill "$relay_pid" 2>/dev/null || true
    vt_dovecot_stop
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
    vt_settings 800 600 "Language=$language"
    NAME="$name ($language)" STEPS=$steps xvfb-run -a -s "-screen 0 1280x900x24" bash -c '
        set -uo pipefail
        source "$VT_LIB"
        find_window() { dlg=$(vt_wait_window "$1" 120 0.25) && sleep 1.5; }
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
        vt_stop
        kill $wm 2>/dev/null || true
        exit $status
    ' || failed+=("$name ($language)")
}
failed=()

# A private Dovecot on 127.0.0.1 with the demo store as the mail of user "anna", and a
# certificate of the run for mail.example.com; then the relay before it.
start_server() {
    local d="$scratch/dovecot"
    # Dovecot's processes run as other users and must reach the folder.
    chmod 755 "$scratch"
    vt_dovecot_user "$d" anna geheim
    python3 "$root/scripts/make-demo-maildir.py" "$d/mail/anna/Maildir" >/dev/null
    vt_dovecot_start "$d" "/O=Example/CN=mail.example.com" || exit 1
    # The relay: every byte both ways, but the server's only while $scratch/stall is absent.
    relay_port=$(vt_free_port)
    python3 - "$relay_port" "$vt_imaps_port" "$scratch/stall" <<'PY' &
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
