# Sourced by the screenshot scripts: the program to run, where pictures go, and a scratch home
# with a fresh demo store, so that no setting or store of the user is touched.
# Sets root, build, exe, out, scratch; exports MAILDIR, HOME, XDG_CONFIG_HOME and the locale.
# The caller removes $scratch (its own EXIT trap).
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:-$root/build}
exe="$build/app/trimlet"
out="$root/docs/screenshots"
[[ -x "$exe" ]] || { echo "$exe is not built" >&2; exit 1; }
mkdir -p "$out"

scratch=$(mktemp -d)
python3 "$root/scripts/make-demo-maildir.py" "$scratch/Maildir" >/dev/null
export MAILDIR="$scratch/Maildir" HOME="$scratch/home" XDG_CONFIG_HOME="$scratch/home/.config"
export QTWEBENGINE_DISABLE_SANDBOX=1 LANG=nl_NL.UTF-8 TZ=Europe/Amsterdam
mkdir -p "$XDG_CONFIG_HOME/Brannick"
