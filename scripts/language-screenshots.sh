#!/usr/bin/env bash
# Takes the language screenshots of docs/screenshots/ from the real program on a fresh demo store
# under Xvfb: the main window and the preferences (with the language choice) in Dutch and in
# English, chosen through the "Language" setting.
# Usage: scripts/language-screenshots.sh [build-dir] (default build/; it must hold app/trimlet).
set -euo pipefail
source "$(dirname "$0")/lib.sh"
vt_screenshot_env "${1:-}"
trap 'rm -rf "$scratch"' EXIT

# shot LANGUAGE SETTINGS-KEY: starts the program with that language, saves the main window after
# selecting a message, then opens the preferences with their access key and saves them.
shot() {
    local language=$1 settings_key=$2
    vt_settings 800 600 "Language=$language"
    xvfb-run -a -s "-screen 0 1400x1000x24" bash -c '
        source "$VT_LIB"
        exe=$1 main=$2 prefs=$3 key=$4
        vt_start_main "$exe" || exit 1
        xdotool key --window "$win" Up; sleep 2
        import -window "$win" "$main"
        xdotool key --window "$win" "$key"
        dlg=$(vt_wait_window "^Velotrim - (Instellingen|Settings)" 20) && sleep 1 &&
            import -window "$dlg" "$prefs"
        vt_stop
    ' shot "$exe" "$out/language-main-$language.png" "$out/language-preferences-$language.png" \
        "$settings_key"
    echo "saved $out/language-main-$language.png and language-preferences-$language.png"
}

shot nl alt+s
shot en alt+t
