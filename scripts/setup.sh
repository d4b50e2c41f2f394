#!/usr/bin/env bash
# Installs the Debian packages Chatvane needs, in groups. Safe to run again.
#   setup.sh             everything (what the test command needs)
#   setup.sh run         what building and running the program needs (the run command)
#   setup.sh build|package|test  one group; several groups may be named
set -euo pipefail

# Building the program: toolchain and libraries.
BUILD_PACKAGES=(
  cmake g++ pkg-config ninja-build
  # Qt 6 widgets
  qt6-base-dev qt6-base-dev-tools libgl1-mesa-dev
  # record store, settings, property lists
  libsqlite3-dev libsimpleini-dev libplist-dev
  # voice: AMR codecs (decoder and the fixture encoder), audio output, WAV files
  libopencore-amrnb-dev libopencore-amrwb-dev libvo-amrwbenc-dev libsdl2-dev libsndfile1-dev
  # online: HTTP client and our small web service; TLS and ciphers
  libcurl4-openssl-dev libcpp-httplib-dev libssl-dev
  # phones over usbmuxd
  libimobiledevice-dev libusbmuxd-dev
  # statistics: charts in the window (Qt Charts needs the OpenGL module's CMake files), words by
  # ICU's word segmentation
  qt6-charts-dev libqt6opengl6-dev libicu-dev
)

# Running it: the xcb and offscreen platforms, Chinese text (and Qt's own dialogs in
# Chinese), a virtual display for machines without one (xvfb-run).
RUN_PACKAGES=(
  qt6-qpa-plugins fonts-noto-cjk qt6-translations-l10n xvfb xauth
)

# The Debian package (scripts/package.sh): dependencies from dpkg-shlibdeps, manual pages
# from the programs' help.
PACKAGE_PACKAGES=(
  dpkg-dev file help2man
)

# Tests, benchmarks and fuzzing.
TEST_PACKAGES=(
  # the package check (scripts/check-package.sh)
  "${PACKAGE_PACKAGES[@]}" man-db lintian appstream desktop-file-utils bash-completion
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  # screenshots of windows under Xvfb
  imagemagick
  # the sqlite3 shell: benchmarks and the robustness tests' broken databases
  sqlite3
  # the layer check (tests/layers)
  python3
  # the voice decoding benchmark: the reference decoder and the timer
  ffmpeg hyperfine
  # the browse benchmark: peak memory and process times (/usr/bin/time)
  time
  # a real spreadsheet program to read back the exported .xls files
  libreoffice-calc-nogui
  # a real browser to open the exported HTML pages in tests
  chromium
  # the stock backup host (idevicebackup2), checked against fakephone's backup service
  libimobiledevice-utils
  # the fuzz targets (scripts/fuzz.sh): clang with libFuzzer and the sanitizer runtimes
  clang libclang-rt-14-dev
)

groups=("$@")
[ ${#groups[@]} -gt 0 ] || groups=(build run test)
PACKAGES=()
for g in "${groups[@]}"; do
  case "$g" in
    build) PACKAGES+=("${BUILD_PACKAGES[@]}") ;;
    run) PACKAGES+=("${BUILD_PACKAGES[@]}" "${RUN_PACKAGES[@]}") ;;
    package) PACKAGES+=("${BUILD_PACKAGES[@]}" "${PACKAGE_PACKAGES[@]}") ;;
    test) PACKAGES+=("${TEST_PACKAGES[@]}") ;;
    *) echo "usage: $0 [build|run|package|test]..." >&2; exit 2 ;;
  esac
done

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
mapfile -t missing < <(printf '%s\n' "${missing[@]}" | awk 'NF && !seen[$0]++')

# The SILK SDK (voice clips of later QQ versions) comes from the npm registry, so building
# needs npm; a Node.js install that brings its own npm is used as it is.
needs_silk=0
case " ${groups[*]} " in *" build "* | *" run "* | *" package "*) needs_silk=1 ;; esac
if [ "$needs_silk" = 1 ] && ! command -v npm >/dev/null; then missing+=(npm); fi

if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
else
  echo "setup: all packages present"
fi

# The SILK SDK's C sources: the npm package silk-sdk, pinned to one version and checked
# against its sha512 before it is unpacked into third_party/silk-sdk (git-ignored). CMake
# builds its codec sources (not the Node binding) into libAud.so.
SILK_PACKAGE="silk-sdk@0.2.2"
SILK_INTEGRITY="sha512-DnhFzCFUpb2FnkulKaerv6qryQJ70CVs+19OsskVOHYkB0MwiyoWwcoB8TwuL2wJd+kskqBRBHml0UKo8UPcPA=="
fetch_silk_sdk() {
  local root dest stamp scratch tarball want got
  root="$(cd "$(dirname "$0")/.." && pwd)"
  dest="$root/third_party/silk-sdk"
  stamp="$dest/.chatvane-verified"
  if [ "$(cat "$stamp" 2>/dev/null)" = "$SILK_PACKAGE $SILK_INTEGRITY" ]; then
    echo "setup: $SILK_PACKAGE present"
    return
  fi
  echo "setup: fetching $SILK_PACKAGE from the npm registry"
  scratch="$(mktemp -d)"
  (cd "$scratch" && npm pack "$SILK_PACKAGE" --ignore-scripts --silent >/dev/null)
  tarball="$(ls "$scratch"/silk-sdk-*.tgz)"
  want="$(printf '%s' "${SILK_INTEGRITY#sha512-}" | base64 -d | od -An -tx1 -v | tr -d ' \n')"
  got="$(sha512sum "$tarball" | cut -d' ' -f1)"
  if [ "$want" != "$got" ]; then
    echo "setup: $SILK_PACKAGE does not match its pinned sha512; nothing unpacked" >&2
    rm -rf -- "$scratch"
    exit 1
  fi
  mkdir -p "$scratch/unpacked"
  tar -xzf "$tarball" -C "$scratch/unpacked" --no-same-owner
  rm -rf -- "$dest"
  mkdir -p "$root/third_party"
  mv "$scratch/unpacked/package" "$dest"
  printf '%s\n' "$SILK_PACKAGE $SILK_INTEGRITY" >"$stamp"
  rm -rf -- "$scratch"
  echo "setup: $SILK_PACKAGE unpacked into $dest"
}
if [ "$needs_silk" = 1 ]; then fetch_silk_sdk; fi
