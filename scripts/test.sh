#!/usr/bin/env bash
# Everything needed on a fresh Debian 12 machine: packages, build, all tests through CTest,
# the Debian package built and checked (scripts/check-package.sh), then the same suite built
# with AddressSanitizer and UndefinedBehaviorSanitizer, then a short run of every fuzz target
# (scripts/fuzz.sh --smoke).
#   --quick   the plain suite and the package check only
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
quick=0
for arg in "$@"; do
  case "$arg" in
    --quick) quick=1 ;;
    *) echo "usage: $0 [--quick]" >&2; exit 2 ;;
  esac
done

run_suite() {
  (cd "$1" && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j "$(nproc)")
}

bash "$root/scripts/setup.sh"
build="${CHATVANE_BUILD_DIR:-$root/build}"
CHATVANE_BUILD_DIR="$build" bash "$root/scripts/build.sh" -DBUILD_TESTING=ON -DCHATVANE_WERROR=${CHATVANE_WERROR:-ON}
run_suite "$build"

echo "== The Debian package, extracted and checked"
CHATVANE_BUILD_DIR="$build" bash "$root/scripts/package.sh"
bash "$root/scripts/check-package.sh" "$build"
[ "$quick" = 1 ] && exit 0

echo "== The suite again under AddressSanitizer and UndefinedBehaviorSanitizer"
asan="${CHATVANE_ASAN_BUILD_DIR:-$root/build-asan}"
# Warnings are errors in the plain build only: the instrumented -O1 build brings the
# optimiser's own false alarms (maybe-uninitialized and the like).
CHATVANE_BUILD_DIR="$asan" bash "$root/scripts/build.sh" -DBUILD_TESTING=ON -DCHATVANE_SANITIZE=ON -DCHATVANE_WERROR=OFF
# Leak reports are off: Qt, fontconfig and the offscreen platform keep caches until exit.
ASAN_OPTIONS="detect_leaks=0:abort_on_error=1" UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
  run_suite "$asan"

echo "== A short run of every fuzz target"
bash "$root/scripts/fuzz.sh" --smoke
