#!/usr/bin/env bash
# Takes the screenshots of the IMAP account dialog, the password dialog and the certificate
# dialog from the real program under Xvfb. The "server" is a small TLS listener on 127.0.0.1
# with a certificate made for the run (not trusted by the system), which greets like an IMAP
# server; nothing leaves the machine and no keyring is reached.
# Usage: scripts/account-screenshots.sh [build-dir] (default build/; it must hold app/trimlet).
set -euo pipefail
source "$(dirname "$0")/lib.sh"
vt_screenshot_env "${1:-}"
server_pid=
cleanup() {
    [[ -n $server_pid ]] && kill "$server_pid" 2>/dev/null || true
    rm -rf "$scratch"
}
trap cleanup EXIT
export DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/velotrim-screenshots
export XDG_CACHE_HOME="$scratch/home/.cache"

openssl req -x509 -newkey rsa:2048 -nodes -days 365 -subj "/O=Voorbeeld BV/CN=mail.voorbeeld.nl" \
    -keyout "$scratch/key.pem" -out "$scratch/cert.pem" 2>/dev/null
port=$(vt_free_port)
python3 - "$port" "$scratch/cert.pem" "$scratch/key.pem" <<'PY' &
import socket, ssl, sys, threading
ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
ctx.load_cert_chain(sys.argv[2], sys.argv[3])
srv = socket.create_server(("127.0.0.1", int(sys.argv[1])))
def serve(conn):
    try:
        tls = ctx.wrap_socket(conn, server_side=True)
        tls.sendall(b"* OK [CAPABILITY IMAP4rev1] ready\r\n")
        while tls.recv(4096):
            pass
    except Exception:
        pass
while True:
    c, _ = srv.accept()
    threading.Thread(target=serve, args=(c,), daemon=True).start()
PY
server_pid=$!
sleep 1

write_identities() {
    cat > "$XDG_CONFIG_HOME/Brannick/Identities.conf" <<IDS
[General]
Last%20Username=$1
Last%20User%20ID=$2
[id-anna]
Username=Anna
Store=$scratch/Maildir
[id-werk]
Username=Werk
Store=imaps://anna.de.vries@127.0.0.1:$port/
IDS
    vt_settings 800 600
}

# run SCRIPT: starts the program under Xvfb and runs the xdotool steps of SCRIPT (bash, with
# $pid, `wait_window TITLE` setting $dlg, and `save FILE`).
run() {
    xvfb-run -a -s "-screen 0 1400x1000x24" bash -c '
        source "$VT_LIB"
        exe=$1 steps=$2
        wait_window() { dlg=$(vt_wait_window "^$1\$") && sleep 1.5; }
        save() { import -window "$dlg" "$1" && echo "saved $1"; }
        "$exe" & pid=$!
        eval "$steps"
        vt_stop
    ' run "$exe" "$1"
}

# The password, then the certificate the listener shows: the program opens the account.
write_identities Werk id-werk
run "
    wait_window 'Velotrim - Wachtwoord'
    xdotool type --window \$dlg 'geheim'
    save '$out/account-password.png'
    xdotool key --window \$dlg Return 2>/dev/null || xdotool key Return
    wait_window 'Velotrim - Certificaat'
    save '$out/account-certificate.png'
"

# The account dialog from the preferences, filled in for a new account.
write_identities Anna id-anna
run "
    wait_window 'Velotrim 1.07 - Brannick Software'
    sleep 3
    xdotool key --window \$dlg alt+s
    wait_window 'Velotrim - Instellingen'
    save '$out/preferences-accounts.png'
    xdotool key --window \$dlg alt+t
    wait_window 'Velotrim - IMAP-account'
    xdotool type --window \$dlg 'Thuis'
    xdotool key --window \$dlg Tab
    xdotool type --window \$dlg 'imap.voorbeeld.nl'
    xdotool key --window \$dlg Tab Tab Tab
    xdotool type --window \$dlg 'anna.de.vries@voorbeeld.nl'
    sleep 1
    save '$out/account-dialog.png'
"

# A server that takes the login and then says nothing: the window stays painted and the activity
# dialog offers Cancel while the store's thread waits.
write_identities Werk id-werk
run "
    wait_window 'Velotrim - Wachtwoord'
    xdotool type --window \$dlg 'geheim'
    xdotool key --window \$dlg Return 2>/dev/null || xdotool key Return
    wait_window 'Velotrim - Certificaat'
    xdotool key --window \$dlg alt+v
    sleep 4
    dlg=root
    import -window root -crop 800x600+0+0 +repage '$out/account-waiting.png' &&
        echo 'saved $out/account-waiting.png'
"
