#!/usr/bin/env bash
# Uses the removal commands of the real program on a fresh demo store under Xvfb, as a user
# would with the mouse, and saves screenshots to docs/screenshots/: the message before, after
# removing two of its attachments, and the question and summary of a batch over three messages. Prints the
# store's size before and after.
# Usage: scripts/removal-screenshots.sh [build-dir] (default build/; it must hold app/trimlet).
set -euo pipefail
source "$(dirname "$0")/lib.sh"
vt_screenshot_env "${1:-}"
trap 'rm -rf "$scratch"' EXIT
vt_settings 800 600
echo "store before: $(du -sb "$MAILDIR" | cut -f1) bytes"

# Positions in the 800x600 window (see main-default.png): message rows, attachment items,
# the buttons.
xvfb-run -a -s "-screen 0 1000x700x24" bash -c '
    source "$VT_LIB"
    exe=$1 out=$2
    vt_start_main "$exe" || exit 1
    click() { xdotool mousemove --window "$win" "$1" "$2" click 1; sleep "${3:-2}"; }
    ctrlclick() { xdotool mousemove --window "$win" "$1" "$2" keydown ctrl click 1 keyup ctrl; sleep 1; }
    click 240 154 4                 # the message with the holiday photos
    import -window "$win" "$out/remove-before.png"
    click 300 462 1; click 300 478 1  # two of its attachments
    click 700 513 4                 # "Bijlage verwijderen"
    import -window root -crop 1000x700+0+0 "$out/remove-success-box.png"
    xdotool key Return; sleep 4
    import -window "$win" "$out/remove-two-after.png"
    click 240 64 2; ctrlclick 240 82; ctrlclick 240 136   # three messages with attachments
    click 400 568 8                 # "Alle bijlagen verwijderen van geselecteerde mails"
    import -window root -crop 1000x700+0+0 "$out/remove-all-question.png"
    xdotool key alt+j; sleep 6      # "Ja"
    import -window root -crop 1000x700+0+0 "$out/remove-all-summary.png"
    xdotool key Return; sleep 2
    import -window "$win" "$out/remove-all-after.png"
    vt_stop
' shots "$exe" "$out"
echo "store after: $(du -sb "$MAILDIR" | cut -f1) bytes (Deleted Items: $(du -sb "$MAILDIR/.Trash" 2>/dev/null | cut -f1 || echo 0) bytes)"
ls -l "$MAILDIR/cur" | tail -n +2 | awk '{s+=$5} END {print "messages in the Inbox: " NR ", " s " bytes"}'
