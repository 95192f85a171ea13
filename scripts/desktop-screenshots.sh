#!/usr/bin/env bash
# Screenshots of the window on a Linux desktop: the real program under a window manager (openbox)
# on Xvfb, on fresh demo stores. First start, a placement saved on a larger screen, loading a big
# store, help, the batch's question and progress, a 12 pt font, scale factor 2, a dragged split,
# a large window, the window without mail and with a store that is missing. Checks what a picture
# cannot show by itself (the title, the frame on the screen) and fails when it is wrong.
# Usage: scripts/desktop-screenshots.sh [build-dir] (default build/; it must hold app/trimlet);
# ONLY=part-of-a-name takes only the matching pictures.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
vt_screenshot_env "${1:-}"
trap 'rm -rf "$scratch"' EXIT
export exe out

# A store big enough that loading it takes a while: 20,000 small messages, every tenth with an
# attachment.
big="$scratch/Big"
python3 - "$big" <<'PY'
import os, sys
root = sys.argv[1]
for d in ("cur", "new", "tmp"):
    os.makedirs(os.path.join(root, d), exist_ok=True)
att = "A" * 4000
for i in range(20000):
    if i % 10 == 0:
        body = ("Content-Type: multipart/mixed; boundary=b\n\n--b\nContent-Type: text/plain\n\n"
                f"bericht {i}\n--b\nContent-Type: application/octet-stream\n"
                f"Content-Disposition: attachment; filename=\"bijlage{i}.bin\"\n"
                f"Content-Transfer-Encoding: base64\n\n{att}\n--b--\n")
    else:
        body = f"Content-Type: text/plain\n\nbericht {i}\n"
    msg = (f"From: afzender{i % 50}@example.org\nTo: mij@example.org\nSubject: Bericht {i}\n"
           f"Date: Mon, 1 Jun 2020 10:00:00 +0200\nMessage-ID: <{i}@example.org>\n"
           f"MIME-Version: 1.0\n{body}")
    with open(os.path.join(root, "cur", f"{1590000000 + i}.{i}.demo:2,S"), "w") as f:
        f.write(msg)
PY

# desktop NAME SCREEN SETTINGS STEPS [WINDOW-NAME]: writes the settings file, starts openbox and
# the program on a screen of that size, waits for its window (the main window unless a title
# pattern is given) as $win, runs the bash STEPS (which may call `shot FILE [WINDOW]`), and
# closes everything.
desktop() {
    local name=$1 screen=$2 settings=$3 steps=$4 wait=${5:-^Velotrim 1.07}
    [[ -n ${ONLY:-} && $name != *$ONLY* ]] && return 0
    printf '[Settings]\n%b' "$settings" > "$XDG_CONFIG_HOME/Brannick/parclip.conf"
    NAME=$name STEPS=$steps WAIT=$wait xvfb-run -a -s "-screen 0 ${screen}x24" bash -c '
        set -euo pipefail
        source "$VT_LIB"
        shot() { import -window "${2:-root}" "$out/$1.png"; echo "saved $out/$1.png"; }
        openbox >/dev/null 2>&1 & wm=$!
        sleep 1
        "$exe" & pid=$!
        # Polled often: the activity dialog of a loading store shows only briefly.
        win=$(vt_wait_window "$WAIT" 400 0.05) || { kill $pid; exit 1; }
        eval "$STEPS"
        vt_stop
        kill $wm 2>/dev/null || true
    '
}

# The frame must lie on the screen and the title be exactly the program's.
check_frame='
    sleep 3
    title=$(xdotool getwindowname "$win")
    [[ $title == "Velotrim 1.07 - Brannick Software" ]] || { echo "title is \"$title\"" >&2; exit 1; }
    # The client area as the X server has it (xdotool counts the frame twice under openbox).
    info=$(xwininfo -id "$win" 2>/dev/null)
    X=$(awk "/Absolute upper-left X/ {print \$4}" <<<"$info")
    Y=$(awk "/Absolute upper-left Y/ {print \$4}" <<<"$info")
    WIDTH=$(awk "/^  Width:/ {print \$2}" <<<"$info")
    HEIGHT=$(awk "/^  Height:/ {print \$2}" <<<"$info")
    read -r sw sh < <(xdpyinfo | awk "/dimensions:/ {split(\$2, a, \"x\"); print a[1], a[2]}")
    echo "$NAME: title \"$title\", client at $X,$Y size ${WIDTH}x$HEIGHT, screen ${sw}x$sh"
    (( X >= 0 && Y > 0 && X + WIDTH <= sw && Y + HEIGHT <= sh )) \
        || { echo "$NAME: the window runs off the screen" >&2; exit 1; }
'

desktop desktop-first-start 1280x900 "" "$check_frame"'shot desktop-first-start'
desktop desktop-placement-from-larger-screen 1280x900 \
    'wp.left=1700\nwp.top=1300\nwp.right=3600\nwp.bottom=2500\n' \
    "$check_frame"'shot desktop-placement-from-larger-screen'
desktop desktop-font-12pt 1400x1000 \
    'FontName=DejaVu Sans\nFontHeight=-16\nFontWeight=400\n' "$check_frame"'shot desktop-font-12pt "$win"'
QT_SCALE_FACTOR=2 desktop desktop-scale-2 2600x1900 "" "$check_frame"'shot desktop-scale-2 "$win"'
desktop desktop-split-dragged 1280x900 'wp.left=40\nwp.top=40\nwp.right=1000\nwp.bottom=820\nwp.listExtra=260\n' \
    'sleep 3; shot desktop-split-dragged "$win"'
# A large window: the list's Subject column takes the width, and a ring marks the list that has
# the keyboard focus.
desktop desktop-large-window 1280x900 'wp.left=0\nwp.top=0\nwp.right=1240\nwp.bottom=840\n' \
    'sleep 3; shot desktop-large-window "$win"'
desktop desktop-help 1400x1000 "" '
    sleep 3; xdotool key --window "$win" F1; sleep 4; shot desktop-help'

# The batch over every message of the big store: its question (in Dutch, with the toolkit
# buttons in Dutch) and then its progress.
MAILDIR=$big desktop desktop-batch 1280x900 "" '
    sleep 4
    xdotool key --window "$win" ctrl+a; sleep 1
    xdotool key --window "$win" alt+g
    # The count before the question takes a few seconds over 20,000 messages.
    sleep 8; shot desktop-batch-question
    xdotool key alt+j; sleep 1.5; shot desktop-batch-progress
    sleep 8'

# Loading the big store: the activity dialog is painted while it works.
MAILDIR=$big desktop desktop-loading 1280x900 "" 'shot desktop-loading' '^Velotrim$'

# Nothing set up (no identities, no $MAILDIR, no ~/Maildir): the window opens and says how to
# open mail.
MAILDIR= desktop desktop-first-start-no-mail 1280x900 "" \
    'sleep 3; shot desktop-first-start-no-mail "$win"'

# A store that is not there (a disk not mounted): the window opens and names it.
MAILDIR=$scratch/gone desktop desktop-error-missing-store 1280x900 "" \
    'sleep 3; shot desktop-error-missing-store "$win"'
