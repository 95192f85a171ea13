#!/usr/bin/env bash
# Takes the screenshots of docs/screenshots/ from the real program on a fresh demo store under
# Xvfb: the default window, an enlarged one, and the one after selecting an HTML message.
# Usage: scripts/screenshots.sh [build-dir] (default build/; it must hold app/trimlet).
set -euo pipefail
source "$(dirname "$0")/screenshot-env.sh"
trap 'rm -rf "$scratch"' EXIT

# shot NAME WIDTH HEIGHT [KEYS...]: starts the program with that window size, presses the
# keys in the message list, saves the window.
shot() {
    local name=$1 width=$2 height=$3
    shift 3
    printf '[Settings]\nwp.left=0\nwp.top=0\nwp.right=%d\nwp.bottom=%d\n' "$width" "$height" \
        > "$XDG_CONFIG_HOME/Brannick/parclip.conf"
    xvfb-run -a -s "-screen 0 1400x1000x24" bash -c '
        exe=$1 file=$2; shift 2
        "$exe" & pid=$!
        win=
        for _ in $(seq 1 60); do
            sleep 0.5
            win=$(xdotool search --name "^Velotrim 1.07" 2>/dev/null | head -1) && [[ -n $win ]] && break
        done
        sleep 4
        for key in "$@"; do xdotool key --window "$win" "$key"; sleep 2; done
        import -window "$win" "$file"
        kill $pid; wait $pid 2>/dev/null || true
    ' shot "$exe" "$out/$name.png" "$@"
    echo "saved $out/$name.png"
}

shot main-default 800 600
shot main-enlarged 1200 860
shot main-html-selected 800 600 Up
