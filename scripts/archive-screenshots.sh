#!/usr/bin/env bash
# Opens "Archief..." in the real program under Xvfb with the keyboard, as a user would, after
# trimlet-cli stripped the demo Inbox with the identity's archive on, and saves screenshots to
# docs/screenshots/: the archive dialog with what was kept, and the summary after "Terugzetten"
# put every original back. Prints the Inbox's size at each step.
# Usage: scripts/archive-screenshots.sh [build-dir] (default build/; it must hold app/trimlet and
# cli/trimlet-cli).
set -euo pipefail
source "$(dirname "$0")/lib.sh"
vt_screenshot_env "${1:-}"
trap 'rm -rf "$scratch"' EXIT
cli="$build/cli/trimlet-cli"
vt_settings 800 600
printf '[demo]\nStore="%s"\nUsername="Demo"\nArchive="~/Archief"\n' "$MAILDIR" \
    > "$XDG_CONFIG_HOME/Brannick/Identities.conf"
inbox() { du -sb "$MAILDIR/cur" "$MAILDIR/new" | awk '{n += $1} END {print n}'; }
echo "Inbox before: $(inbox) bytes"
"$cli" --store "$MAILDIR" strip Inbox --all | tail -n 1
echo "Inbox stripped: $(inbox) bytes; archive: $(du -sb "$HOME/Archief" | cut -f1) bytes"

xvfb-run -a -s "-screen 0 1100x760x24" bash -c '
    source "$VT_LIB"
    exe=$1 out=$2
    vt_start_main "$exe" || exit 1
    xdotool windowactivate --sync "$win" 2>/dev/null || xdotool windowfocus "$win"
    xdotool key alt+f; sleep 3         # "Archief..."
    dlg=$(vt_wait_window "^Velotrim - Archief") || { vt_stop; exit 1; }
    xdotool key Tab Tab Tab; sleep 1   # to the list of kept messages
    xdotool key Home shift+End; sleep 1
    import -window "$dlg" "$out/archive-dialog.png"
    xdotool key alt+t; sleep 5         # "Terugzetten"
    import -window root -crop 1100x760+0+0 "$out/archive-restored.png"
    xdotool key Return; sleep 1
    vt_stop
' shots "$exe" "$out"
echo "Inbox after: $(inbox) bytes"
