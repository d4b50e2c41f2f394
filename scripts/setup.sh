#!/usr/bin/env bash
# Installs every Debian package Chatvane needs to build, test and run. Safe to run again.
set -euo pipefail

PACKAGES=(
  # toolchain
  cmake g++ pkg-config ninja-build
  # Qt 6 widgets, the xcb and offscreen platforms
  qt6-base-dev qt6-base-dev-tools qt6-qpa-plugins libgl1-mesa-dev
  # record store, settings, property lists
  libsqlite3-dev sqlite3 libsimpleini-dev libplist-dev
  # voice: AMR codecs (decoder and the fixture encoder), audio output, WAV files
  libopencore-amrnb-dev libopencore-amrwb-dev libvo-amrwbenc-dev libsdl2-dev libsndfile1-dev
  # online: HTTP client and our small web service
  libcurl4-openssl-dev libcpp-httplib-dev libssl-dev
  # phones over usbmuxd
  libimobiledevice-dev libusbmuxd-dev
  # Chinese text, a virtual display, screenshots
  fonts-noto-cjk xvfb xauth imagemagick
  # tests and benchmarks
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  # the voice decoding benchmark: the reference decoder and the timer
  ffmpeg hyperfine
  # the browse benchmark: peak memory and process times (/usr/bin/time)
  time
  # a real spreadsheet program to read back the exported .xls files
  libreoffice-calc-nogui
  # a real browser to open the exported HTML pages in tests
  chromium
  # the fuzz targets (scripts/fuzz.sh): clang with libFuzzer and the sanitizer runtimes
  clang libclang-rt-14-dev
)

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
else
  echo "setup: all packages present"
fi
