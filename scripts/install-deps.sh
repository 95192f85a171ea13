#!/usr/bin/env bash
# Installs every Debian package the project needs. Idempotent and quiet when all is there.
set -euo pipefail

packages=(
    g++ cmake ninja-build pkg-config git python3
    libgtest-dev libgmock-dev googletest libbenchmark-dev
    clang clang-format libclang-rt-14-dev
    qt6-base-dev qt6-base-dev-tools qt6-webengine-dev libgl-dev qt6-translations-l10n
    # The program's own translations: CMake's LinguistTools (lrelease at build time) and the
    # Linguist tools for translators.
    qt6-tools-dev qt6-l10n-tools
    xvfb xauth imagemagick fonts-dejavu-core xdotool openbox x11-utils
    fp-utils
    # Passwords of IMAP accounts the user asks to remember go to the desktop's keyring; the tests
    # start a keyring of their own (a private session bus with gnome-keyring's Secret Service).
    qtkeychain-qt6-dev dbus gnome-keyring
    # The archive (zstd, SHA-256), the IMAP store with its listing cache (SQLite) and the private
    # mail server its tests start.
    libzstd-dev libetpan-dev libssl-dev openssl dovecot-imapd libsqlite3-dev nlohmann-json3-dev
    # trimlet-cli reads its command line with CLI11 (header only).
    libcli11-dev
    # The sync tools the round-trip tests copy an account with and sync back through.
    isync offlineimap3
    # The Debian package: its dependencies (dpkg-shlibdeps), its check, the desktop entry's and
    # the AppStream file's checks.
    dpkg-dev lintian desktop-file-utils appstream man-db
)
# Only the benchmarks need GMime (the peers) and GNU time (the scripts); pass --bench to get them.
if [[ "${1:-}" == "--bench" ]]; then
    packages+=(gcc make libgmime-3.0-dev hyperfine time)
fi

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

echo "Installing: ${missing[*]}"
sudo_cmd=()
[[ $(id -u) -ne 0 ]] && sudo_cmd=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
