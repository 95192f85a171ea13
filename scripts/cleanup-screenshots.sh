#!/usr/bin/env bash
# Opens "Opruimen..." in the real program on a fresh demo store under Xvfb with the keyboard, as
# a user would, and saves screenshots to docs/screenshots/: the dialog with its preview over the
# whole store, the question before the run and the summary after it. Prints the store's size
# before and after.
# Usage: scripts/cleanup-screenshots.sh [build-dir] (default build/; it must hold app/trimlet).
set -euo pipefail
source "$(dirname "$0")/lib.sh"
vt_screenshot_env "${1:-}"
trap 'rm -rf "$scratch"' EXIT
vt_settings 800 600
echo "store before: $(du -sb "$MAILDIR" | cut -f1) bytes"

xvfb-run -a -s "-screen 0 1100x760x24" bash -c '
    source "$VT_LIB"
    exe=$1 out=$2
    vt_start_main "$exe" || exit 1
    xdotool windowactivate --sync "$win" 2>/dev/null || xdotool windowfocus "$win"
    xdotool key alt+r; sleep 3         # "Opruimen..."
    dlg=$(vt_wait_window "^Velotrim - Opruimen") || { vt_stop; exit 1; }
    xdotool key alt+h; sleep 5         # "De hele mailopslag": the preview is worked out anew
    import -window "$dlg" "$out/cleanup-preview.png"
    xdotool key alt+t; sleep 3         # "Start"
    import -window root -crop 1100x760+0+0 "$out/cleanup-question.png"
    xdotool key alt+j; sleep 8         # "Ja"
    import -window root -crop 1100x760+0+0 "$out/cleanup-summary.png"
    xdotool key Return; sleep 2
    vt_stop
' shots "$exe" "$out"
echo "store after: $(du -sb "$MAILDIR" | cut -f1) bytes"
