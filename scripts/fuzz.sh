#!/usr/bin/env bash
# Builds the libFuzzer targets (fuzz/) in a clang build folder and runs each one, one after
# the other, for a number of seconds on a scratch copy of its seed corpus.
#   scripts/fuzz.sh SECONDS [TARGET...]   e.g. scripts/fuzz.sh 60
#   scripts/fuzz.sh --smoke [TARGET...]   15 seconds each
# The build folder is $CHATVANE_FUZZ_BUILD_DIR (default build-fuzz). A target that finds a
# crash, leak, timeout or memory blow-up fails the run; its reproducer is kept in
# <build folder>/fuzz/findings/<target>/ and named in the summary.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${CHATVANE_FUZZ_BUILD_DIR:-$root/build-fuzz}"

usage() { echo "usage: $0 SECONDS|--smoke [TARGET...]" >&2; exit 2; }
[ $# -ge 1 ] || usage
case "$1" in
  --smoke) seconds=15 ;;
  *[!0-9]* | "") usage ;;
  *) seconds="$1" ;;
esac
shift
started=$(date +%s)

if ! grep -qs '^CHATVANE_FUZZ:BOOL=ON' "$build/CMakeCache.txt"; then
  mkdir -p "$build"
  CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCHATVANE_FUZZ=ON >"$build/configure.log" 2>&1 || { cat "$build/configure.log"; exit 1; }
fi
if [ $# -gt 0 ]; then targets=("$@"); else mapfile -t targets < <(grep -v '^$' "$build/fuzz/targets.txt"); fi
cmake --build "$build" --target "${targets[@]}" -j "$(nproc)"
built=$(date +%s)

scratch="$(mktemp -d "${TMPDIR:-/tmp}/chatvane-fuzz.XXXXXX")"
trap 'rm -rf "$scratch"' EXIT
export ASAN_OPTIONS="${ASAN_OPTIONS:-abort_on_error=1:detect_leaks=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
export QT_QPA_PLATFORM=offscreen

failed=0
summary=()
for t in "${targets[@]}"; do
  corpus="$scratch/$t/corpus"
  findings="$build/fuzz/findings/$t"
  mkdir -p "$corpus" "$findings"
  # A scratch copy: new inputs found by this run never land in the committed corpus.
  cp -r "$root/fuzz/corpus/$t/." "$corpus/" 2>/dev/null || true
  log="$build/fuzz/$t.log"
  before=$(ls -A "$findings" | wc -l)
  t0=$(date +%s)
  set +e
  timeout --kill-after=30 $((seconds + 300)) "$build/fuzz/$t" "$corpus" \
    -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$findings/" >"$log" 2>&1
  rc=$?
  set -e
  took=$(( $(date +%s) - t0 ))
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n1)
  if [ "$rc" = 0 ]; then
    result="clean"
  else
    failed=1
    found=$(ls -At "$findings" | head -n1)
    if [ "$(ls -A "$findings" | wc -l)" -gt "$before" ] && [ -n "$found" ]; then
      result="FAILED: $findings/$found (log $log)"
    else
      result="FAILED with exit $rc, no reproducer (log $log)"
    fi
  fi
  line=$(printf '%-20s runs %-10s seconds %-6s %s' "$t" "${runs:-?}" "$took" "$result")
  echo "$line"
  summary+=("$line")
done

echo "== fuzz summary (build $((built - started)) s, total $(( $(date +%s) - started )) s)"
printf '%s\n' "${summary[@]}"
exit "$failed"
