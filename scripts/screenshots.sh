#!/usr/bin/env bash
# Takes the screenshots of docs/screenshots/ from the real program on a fresh demo store under
# Xvfb: the default window, an enlarged one, and the one after selecting an HTML message.
# Usage: scripts/screenshots.sh [build-dir] (default build/; it must hold app/trimlet).
set -euo pipefail
source "$(dirname "$0")/lib.sh"
vt_screenshot_env "${1:-}"
trap 'rm -rf "$scratch"' EXIT

# shot NAME WIDTH HEIGHT [KEYS...]: starts the program with that window size, presses the
# keys in the message list, saves the window.
shot() {
    local name=$1 width=$2 height=$3
    shift 3
    vt_settings "$width" "$height"
    xvfb-run -a -s "-screen 0 1400x1000x24" bash -c '
        source "$VT_LIB"
        exe=$1 file=$2; shift 2
        vt_start_main "$exe" || exit 1
        for key in "$@"; do xdotool key --window "$win" "$key"; sleep 2; done
        import -window "$win" "$file"
        vt_stop
    ' shot "$exe" "$out/$name.png" "$@"
    echo "saved $out/$name.png"
}

shot main-default 800 600
shot main-enlarged 1200 860
shot main-html-selected 800 600 Up
