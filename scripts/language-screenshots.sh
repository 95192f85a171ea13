#!/usr/bin/env bash
# Takes the language screenshots of docs/screenshots/ from the real program on a fresh demo store
# under Xvfb: the main window and the preferences (with the language choice) in Dutch and in
# English, chosen through the "Language" setting.
# Usage: scripts/language-screenshots.sh [build-dir] (default build/; it must hold app/trimlet).
set -euo pipefail
source "$(dirname "$0")/screenshot-env.sh"
trap 'rm -rf "$scratch"' EXIT

# shot LANGUAGE SETTINGS-KEY: starts the program with that language, saves the main window after
# selecting a message, then opens the preferences with their access key and saves them.
shot() {
    local language=$1 settings_key=$2
    printf '[Settings]\nwp.left=0\nwp.top=0\nwp.right=800\nwp.bottom=600\nLanguage=%s\n' \
        "$language" > "$XDG_CONFIG_HOME/Brannick/parclip.conf"
    xvfb-run -a -s "-screen 0 1400x1000x24" bash -c '
        exe=$1 main=$2 prefs=$3 key=$4
        "$exe" & pid=$!
        win=
        for _ in $(seq 1 60); do
            sleep 0.5
            win=$(xdotool search --name "^Velotrim 1.07" 2>/dev/null | head -1) && [[ -n $win ]] && break
        done
        sleep 4
        xdotool key --window "$win" Up; sleep 2
        import -window "$win" "$main"
        xdotool key --window "$win" "$key"
        dlg=
        for _ in $(seq 1 20); do
            sleep 0.5
            dlg=$(xdotool search --name "^Velotrim - (Instellingen|Settings)" 2>/dev/null | head -1) &&
                [[ -n $dlg ]] && break
        done
        sleep 1
        [[ -n $dlg ]] && import -window "$dlg" "$prefs"
        kill $pid; wait $pid 2>/dev/null || true
    ' shot "$exe" "$out/language-main-$language.png" "$out/language-preferences-$language.png" \
        "$settings_key"
    echo "saved $out/language-main-$language.png and language-preferences-$language.png"
}

shot nl alt+s
shot en alt+t
