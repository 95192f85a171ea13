#!/usr/bin/env bash
# Builds the Debian package trimlet_VERSION_ARCH.deb with CPack from the release build.
# Usage: scripts/package.sh [BUILD_DIR] (default build/, the folder of scripts/build.sh release).
# Prints the package's path as its last line.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath -m "${1:-$root/build}")
"$root/scripts/install-deps.sh"

# The package installs under /usr, and the program looks for its manual there
# (VT_INSTALLED_HELP_DIR). A build folder configured before keeps its build type and warning
# flags (changing them would rebuild everything); a new one gets those of scripts/build.sh.
flags=(-DCMAKE_INSTALL_PREFIX=/usr -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON)
if [[ ! -f "$build/CMakeCache.txt" ]]; then
    werror=${VT_WERROR:-OFF}
    [[ -n "${CI:-}" ]] && werror=ON
    flags+=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DVT_WERROR=$werror)
fi
cmake -S "$root" -B "$build" -G Ninja "${flags[@]}" >/dev/null
cmake --build "$build" -j "$(nproc)" --target trimlet trimlet-cli trimlet_package_files

out="$build/package"
rm -f "$out"/trimlet_*.deb
(cd "$build" && cpack -G DEB -B "$out" >/dev/null)
deb=$(ls "$out"/trimlet_*.deb)
echo "$deb"
