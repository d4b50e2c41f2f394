#!/usr/bin/env bash
# Builds Chatvane (scripts/build.sh) and its Debian package chatvane_<version>_<arch>.deb
# in the build folder, then prints the package's path. (cpack packs what is built;
# `cmake --build build --target package` does the same after building everything.)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${CHATVANE_BUILD_DIR:-$root/build}"
CHATVANE_BUILD_DIR="$build" bash "$root/scripts/build.sh"
(cd "$build" && cpack -G DEB >package.log 2>&1) || { cat "$build/package.log"; exit 1; }
ls -t "$build"/chatvane_*.deb | head -n 1
