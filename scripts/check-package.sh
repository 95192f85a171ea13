#!/usr/bin/env bash
# Builds the Debian package from a build folder (scripts/package.sh), checks it with lintian and
# the desktop entry and AppStream checks, then installs it with apt, runs both programs from the
# installed files (the window under Xvfb on a demo store, F1 for the manual) and removes it again.
# Usage: scripts/check-package.sh [BUILD_DIR] (default build/). Installing needs root; without it
# that part is skipped and said so.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
build=$(realpath -m "${1:-$root/build}")

deb=$("$root/scripts/package.sh" "$build" | tail -n 1)
echo "package: $deb"
dpkg-deb --field "$deb" Package Version Section Maintainer Depends

scratch=$(mktemp -d)
installed=0
cleanup() {
    if [[ $installed == 1 ]]; then
        apt-get remove -y -qq trimlet >/dev/null || true
    fi
    rm -rf "$scratch"
}
trap cleanup EXIT

# lintian: errors fail, warnings are listed (docs/building.md says which stay and why).
lintian_out=$(lintian --tag-display-limit 0 "$deb" 2>&1 | grep -v "^running with root privileges" || true)
[[ -n $lintian_out ]] && echo "$lintian_out"
if grep -q '^E: ' <<<"$lintian_out"; then
    echo "lintian: errors in $deb" >&2
    exit 1
fi
echo "lintian: no errors, $(grep -c '^W: ' <<<"$lintian_out" || true) warning(s)"

dpkg-deb -x "$deb" "$scratch/tree"
desktop-file-validate "$scratch/tree/usr/share/applications/trimlet.desktop"
appstreamcli validate --no-net "$scratch"/tree/usr/share/metainfo/*.metainfo.xml
# The packaged man page names every option that the packaged trimlet-cli --help names.
"$scratch/tree/usr/bin/trimlet-cli" --help | head -n 1 | grep -q '^Usage: trimlet-cli'
undocumented=$(comm -23 <("$scratch/tree/usr/bin/trimlet-cli" --help | grep -oE -- '--[a-z][a-z-]*' | sort -u) \
    <(zcat "$scratch/tree/usr/share/man/man1/trimlet-cli.1.gz" | sed 's/\\-/-/g' | grep -oE -- '--[a-z][a-z-]*' | sort -u))
if [[ -n $undocumented ]]; then
    echo "options of trimlet-cli --help missing from its man page:" $undocumented >&2
    exit 1
fi

if [[ $(id -u) -ne 0 ]]; then
    echo "install test skipped: apt-get install needs root (CI runs as root)"
    exit 0
fi
if dpkg-query -W -f='${Status}' trimlet 2>/dev/null | grep -q "install ok installed"; then
    echo "install test skipped: a trimlet package is installed already and stays as it is"
    exit 0
fi

# The machine must be left as it was: the package list before and after.
dpkg-query -W -f='${Package} ${Version} ${Status}\n' | sort >"$scratch/before"
export DEBIAN_FRONTEND=noninteractive
apt-get install -y -qq -o DPkg::Lock::Timeout=300 "$deb" >/dev/null
installed=1

test "$(command -v trimlet-cli)" = /usr/bin/trimlet-cli
/usr/bin/trimlet-cli --help | head -n 1 | grep -q '^Usage: trimlet-cli'
man -w trimlet-cli >/dev/null
# The version record survives the stripping of the package.
readelf -S /usr/bin/trimlet | grep -q '\.vt_version'
for f in /usr/share/doc/trimlet/help/index.html /usr/share/doc/trimlet/help/en/index.html \
    /usr/share/doc/trimlet/TRIMLET.CHM /usr/share/doc/trimlet/TRIMLET_EN.CHM \
    /usr/share/icons/hicolor/64x64/apps/trimlet.png /usr/share/applications/trimlet.desktop; do
    test -f "$f" || { echo "missing after install: $f" >&2; exit 1; }
done
echo "installed: trimlet-cli --help, man page, manual, icon and desktop entry are in place"

# The window from /usr/bin on a fresh demo store, in a scratch home, under Xvfb: it must open, and
# F1 must find the installed manual (there is none beside /usr/bin/trimlet). The C locale keeps
# it in Dutch, whatever the caller's locale.
python3 "$root/scripts/make-demo-maildir.py" "$scratch/Maildir" >/dev/null
mkdir -p "$scratch/home/.config/Brannick" "$build/screenshots"
shot="$build/screenshots/installed-trimlet.png"
rm -f "$shot"
result=$(env -u QT_QPA_PLATFORM MAILDIR="$scratch/Maildir" HOME="$scratch/home" \
    XDG_CONFIG_HOME="$scratch/home/.config" XDG_DATA_HOME="$scratch/home/.local/share" \
    QTWEBENGINE_DISABLE_SANDBOX=1 LC_ALL=C.UTF-8 LANGUAGE= \
    xvfb-run -a -s "-screen 0 1280x900x24" bash -c '
    source "$VT_LIB"
    /usr/bin/trimlet >"$2" 2>&1 & pid=$!
    win=$(vt_wait_window "^Velotrim 1.07" 120 2>/dev/null) || { echo "no main window"; vt_stop; exit 0; }
    # A loaded machine may map the window before it takes keys: F1 again until the manual shows.
    help=
    for _ in $(seq 1 6); do
        sleep 2
        xdotool key --window "$win" F1
        help=$(vt_wait_window "^Velotrim - Handleiding\$" 20 2>/dev/null) && break
    done
    sleep 1
    import -window root "$1"
    vt_stop
    [[ -n $help ]] && echo "main window and manual shown" || echo "no manual window after F1"
' check "$shot" "$scratch/trimlet.log")
echo "installed trimlet under Xvfb: $result (screenshot $shot)"
if [[ $result != "main window and manual shown" ]]; then
    cat "$scratch/trimlet.log"
    exit 1
fi

apt-get remove -y -qq -o DPkg::Lock::Timeout=300 trimlet >/dev/null
installed=0
dpkg-query -W -f='${Package} ${Version} ${Status}\n' | sort >"$scratch/after"
if ! diff "$scratch/before" "$scratch/after"; then
    echo "the machine's packages differ from before the install test (above)" >&2
    exit 1
fi
test ! -e /usr/bin/trimlet && test ! -e /usr/share/doc/trimlet
echo "removed: the installed packages are as before"
