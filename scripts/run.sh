#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine, builds Velotrim and starts it.
#
# The program opens the store of the identity the identities file names, else $MAILDIR, else
# ~/Maildir. When there is none of these, a demo Maildir is made once in the user's data folder
# and the program starts on that; a store the user already has is never touched.
# Without a display the program runs under Xvfb: a screenshot is saved and its path printed,
# then the program is closed again (VT_KEEP_RUNNING=1 keeps it running).
set -euo pipefail
source "$(dirname "$0")/lib.sh"
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh" release

exe="$root/build/app/trimlet"
config_home=${XDG_CONFIG_HOME:-$HOME/.config}
data_home=${XDG_DATA_HOME:-$HOME/.local/share}
identities="$config_home/Brannick/Identities.conf"

if [[ ! -f "$identities" && -z "${MAILDIR:-}" && ! -d "$HOME/Maildir" ]]; then
    demo="$data_home/velotrim/demo/Maildir"
    if [[ ! -d "$demo" ]]; then
        python3 "$root/scripts/make-demo-maildir.py" "$demo"
    fi
    echo "No mail store configured: showing the demo store $demo"
    export MAILDIR="$demo"
fi

# The web view's sandbox cannot run as root.
[[ $(id -u) -eq 0 ]] && export QTWEBENGINE_DISABLE_SANDBOX=1

if [[ -n "${DISPLAY:-}" || -n "${WAYLAND_DISPLAY:-}" ]]; then
    exec "$exe" "$@"
fi

# No display: a virtual one, a screenshot as proof of life.
shots="$root/build/screenshots"
mkdir -p "$shots"
shot="$shots/trimlet-$(date +%Y%m%d-%H%M%S).png"
xvfb-run -a -s "-screen 0 1280x900x24" bash -c '
    source "$VT_LIB"
    vt_start_main "$1" || exit 1
    import -window root "$2"
    if [[ "${VT_KEEP_RUNNING:-0}" == 1 ]]; then
        wait $pid
    else
        vt_stop
    fi
' run "$exe" "$shot"
echo "No display: Velotrim ran under Xvfb. Screenshot: $shot"
