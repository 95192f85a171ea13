#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine, builds Velotrim and starts it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh" release

exe="$root/build/app/trimlet"
if [[ ! -x "$exe" ]]; then
    echo "The Velotrim window is not built yet: this checkout holds the message library only."
    echo "Its tests run with: scripts/test.sh"
    exit 0
fi
exec "$exe" "$@"
