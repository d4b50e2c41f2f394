#!/usr/bin/env bash
# SILK decoding benchmark: makes a 60-second SILK v3 clip as QQ writes it (chatvane-fixtures
# voice, the SILK SDK's encoder) and times decoding it through libAud.so (aud-bench-decode:
# dlopen, Aud2Wav, dlclose) against the SDK's own decoding loop built from the same SDK
# sources (silk-reference-decode, raw samples out), in the same run. Target: libAud at most
# 1.2 x the SDK's own.
#
#   bash bench/aud/run_silk.sh          (CHATVANE_BUILD_DIR, SECONDS_OF_SOUND, RUNS)
#
# Both sides are whole processes, start to exit, measured together by hyperfine (warm-up
# runs first) and their medians compared. Both must give the same samples.
set -euo pipefail

root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${CHATVANE_BUILD_DIR:-$root/build}"
length="${SECONDS_OF_SOUND:-60}"
runs="${RUNS:-30}"
library="$build/bin/libAud.so"
driver="$build/bench/aud-bench-decode"
reference="$build/bench/silk-reference-decode"

for tool in hyperfine ffmpeg; do
  command -v "$tool" >/dev/null || { echo "run_silk: $tool is missing (scripts/setup.sh installs it)" >&2; exit 1; }
done
echo "run_silk: building Aud, chatvane-fixtures, aud-bench-decode and silk-reference-decode in $build" >&2
cmake --build "$build" --target Aud chatvane-fixtures aud-bench-decode silk-reference-decode -j2 >&2

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
clip="$work/clip.amr"
"$build/bin/chatvane-fixtures" voice "$clip" --codec silk --ms "$((length * 1000))" >/dev/null

# One decode on each side first: the same samples (the WAV's data read back by ffmpeg).
"$driver" "$library" "$clip" "$work/aud.wav"
"$reference" "$clip" "$work/reference.pcm"
ffmpeg -nostdin -y -loglevel error -i "$work/aud.wav" -f s16le "$work/aud.pcm"
cmp -s "$work/aud.pcm" "$work/reference.pcm" || { echo "run_silk: libAud and the SDK's decoding differ" >&2; exit 1; }
echo "clip: $(stat -c %s "$clip") bytes; both decode it to $(( $(stat -c %s "$work/reference.pcm") / 48000 )) s of the same 24 kHz samples"

hyperfine --shell=none --warmup 3 --runs "$runs" --export-csv "$work/times.csv" \
  --command-name libAud "$driver $library $clip $work/aud.wav" \
  --command-name sdk "$reference $clip $work/reference.pcm" >&2
awk -F, -v len="$length" -v runs="$runs" '
  $1=="libAud" { a = $4; ac = $5 + $6 } $1=="sdk" { s = $4; sc = $5 + $6 }
  END {
    printf "CPU time, mean: libAud %.1f ms, SDK %.1f ms, ratio %.2f\n", ac * 1000, sc * 1000, ac / sc
    printf "decode %d s SILK, median of %d runs (hyperfine): libAud %.1f ms, SDK %.1f ms, ratio %.2f (target <= 1.2: %s)\n",
           len, runs, a * 1000, s * 1000, a / s, a / s <= 1.2 ? "met" : "NOT met"
  }' "$work/times.csv"
