#!/usr/bin/env bash
# The window on a Maildir tree laid out as mbsync's "SubFolders Verbatim" writes it (the demo
# store rearranged: INBOX/, Archief/2024/, Lists/dev/ under a root that is no Maildir), under Xvfb;
# saves docs/screenshots/layout-verbatim-tree.png and prints the tree and trimlet-cli's folders.
# Usage: scripts/layout-screenshots.sh [build-dir] (default build/).
set -euo pipefail
source "$(dirname "$0")/lib.sh"
vt_screenshot_env "${1:-}"
trap 'rm -rf "$scratch"' EXIT
# The demo store rearranged as mbsync's "SubFolders Verbatim" lays it out.
tree="$scratch/Mail"; mkdir -p "$tree/INBOX"
mv "$MAILDIR"/cur "$MAILDIR"/new "$MAILDIR"/tmp "$tree/INBOX/"
for d in "$MAILDIR"/.[!.]*; do
    [ -d "$d" ] || continue
    name=${d##*/}; name=${name#.}; dest="$tree/${name//.//}"
    mkdir -p "$(dirname "$dest")"; mv "$d" "$dest"; rm -f "$dest/maildirfolder"
done
mkdir -p "$tree/Lists/dev/"{cur,new,tmp}; cp "$tree/INBOX/cur/"$(ls "$tree/INBOX/cur" | head -1) "$tree/Lists/dev/cur/"
touch "$tree/INBOX/.mbsyncstate" "$tree/INBOX/.uidvalidity"
(cd "$tree" && find . -maxdepth 3 -type d -not -name cur -not -name new -not -name tmp | sort)
export MAILDIR="$tree"
vt_settings 800 600
xvfb-run -a -s "-screen 0 1000x700x24" bash -c '
    source "$VT_LIB"
    "$1" & pid=$!
    win=$(vt_wait_window "^Velotrim 1.07") || exit 1
    sleep 4
    import -window "$win" "$2"
    kill $pid; wait $pid 2>/dev/null || true
' shot "$exe" "$out/layout-verbatim-tree.png"
"$build/cli/trimlet-cli" --store "$tree" folders
