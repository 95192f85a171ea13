#!/usr/bin/env bash
# Takes the screenshots of the preferences dialog, the new-version dialog and the about box from
# the real program under Xvfb. The new-version dialog comes from a small HTTP server on 127.0.0.1
# that publishes a higher version; nothing leaves the machine.
# Usage: scripts/support-screenshots.sh [build-dir] (default build/; it must hold app/trimlet).
set -euo pipefail
source "$(dirname "$0")/lib.sh"
vt_screenshot_env "${1:-}"
server_pid=
cleanup() {
    [[ -n $server_pid ]] && kill "$server_pid" 2>/dev/null || true
    rm -rf "$scratch"
}
trap cleanup EXIT
python3 "$root/scripts/make-demo-maildir.py" "$scratch/Work" >/dev/null
export http_proxy= HTTP_PROXY= all_proxy= ALL_PROXY=
# Two identities, so that the preferences list has a choice.
cat > "$XDG_CONFIG_HOME/Brannick/Identities.conf" <<IDS
[General]
Last%20Username=Anna
[id-anna]
Username=Anna
Store=$scratch/Maildir
[id-werk]
Username=Anna (werk)
Store=$scratch/Work
IDS

# The maker's site: a root page and a published version higher than ours.
mkdir -p "$scratch/site"
echo '<html>Brannick</html>' > "$scratch/site/index.html"
printf '1.0.8' > "$scratch/site/vtrmversion.txt"
port=$(vt_free_port)
python3 -m http.server "$port" --bind 127.0.0.1 --directory "$scratch/site" >/dev/null 2>&1 &
server_pid=$!
sleep 1

# shot FILE WINDOW-TITLE UPDATEHOST [KEYS...]: starts the program, presses the keys in the main
# window, waits for the window with that title and saves it.
shot() {
    local file=$1 title=$2 host=$3
    shift 3
    vt_settings 800 600 "UpdateHost=$host"
    xvfb-run -a -s "-screen 0 1400x1000x24" bash -c '
        source "$VT_LIB"
        exe=$1 file=$2 title=$3; shift 3
        vt_start_main "$exe" || exit 1
        for key in "$@"; do xdotool key --window "$win" "$key"; sleep 2; done
        dlg=$(vt_wait_window "^$title\$" 40) && sleep 1 && import -window "$dlg" "$file"
        vt_stop
    ' shot "$exe" "$file" "$title" "$@"
    [[ -f $file ]] && echo "saved $file" || { echo "no window '$title'" >&2; return 1; }
}

shot "$out/preferences.png" "Velotrim - Instellingen" "" alt+s
shot "$out/about.png" "Over Velotrim" "" alt+i
shot "$out/new-version.png" "Velotrim - Nieuwe versie beschikbaar" "127.0.0.1:$port"
