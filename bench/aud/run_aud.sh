#!/usr/bin/env bash
# Voice decoding benchmark: makes a 60-second AMR-NB clip and times decoding it through
# libAud.so (aud-bench-decode: dlopen, Aud2Wav, dlclose) against `ffmpeg -i clip.amr
# clip.wav` on the same clip, in the same run. Target: libAud at most 1.5 x ffmpeg.
#
#   bash bench/aud/run_aud.sh          (CHATVANE_BUILD_DIR, SECONDS_OF_SOUND, RUNS)
#
# Both sides are whole processes, start to exit. With hyperfine the two commands are
# measured together (warm-up runs first) and the medians compared; without it, a loop
# alternates the two commands RUNS times and the best time of each counts.
set -euo pipefail

root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${CHATVANE_BUILD_DIR:-$root/build}"
length="${SECONDS_OF_SOUND:-60}"
runs="${RUNS:-30}"
library="$build/bin/libAud.so"
clipper="$build/bench/aud-bench-clip"
driver="$build/bench/aud-bench-decode"

command -v ffmpeg >/dev/null || { echo "run_aud: ffmpeg is missing (scripts/setup.sh installs it)" >&2; exit 1; }
echo "run_aud: building Aud, aud-bench-clip and aud-bench-decode in $build" >&2
cmake --build "$build" --target Aud aud-bench-clip aud-bench-decode -j2 >&2

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
clip="$work/clip.amr"
"$clipper" "$clip" "$length"

# One decode on each side first: both must produce the same length of sound.
"$driver" "$library" "$clip" "$work/aud.wav"
ffmpeg -nostdin -y -loglevel error -i "$clip" "$work/ffmpeg.wav"
duration() { ffprobe -v error -show_entries format=duration -of default=noprint_wrappers=1:nokey=1 "$1"; }
echo "clip: $clip ($(stat -c %s "$clip") bytes); decoded: libAud $(duration "$work/aud.wav") s, ffmpeg $(duration "$work/ffmpeg.wav") s"

aud_cmd="$driver $library $clip $work/aud.wav"
ffmpeg_cmd="ffmpeg -nostdin -y -loglevel error -i $clip $work/ffmpeg.wav"

if command -v hyperfine >/dev/null; then
  hyperfine --shell=none --warmup 3 --runs "$runs" --export-csv "$work/times.csv" \
    --command-name libAud "$aud_cmd" --command-name ffmpeg "$ffmpeg_cmd" >&2
  aud_s="$(awk -F, '$1=="libAud"{print $4}' "$work/times.csv")"
  ffmpeg_s="$(awk -F, '$1=="ffmpeg"{print $4}' "$work/times.csv")"
  how="median of $runs runs (hyperfine)"
  # CPU time (user + system) as well: wall time suffers when other work shares the machine.
  awk -F, '$1=="libAud"{a=$5+$6} $1=="ffmpeg"{f=$5+$6} END {
    printf "CPU time, mean: libAud %.1f ms, ffmpeg %.1f ms, ratio %.2f\n", a * 1000, f * 1000, a / f }' "$work/times.csv"
else
  now_ns() { date +%s%N; }
  aud_best=""; ffmpeg_best=""
  for _ in $(seq "$runs"); do
    t0="$(now_ns)"; $aud_cmd; t1="$(now_ns)"; $ffmpeg_cmd; t2="$(now_ns)"
    a=$((t1 - t0)); f=$((t2 - t1))
    if [ -z "$aud_best" ] || [ "$a" -lt "$aud_best" ]; then aud_best="$a"; fi
    if [ -z "$ffmpeg_best" ] || [ "$f" -lt "$ffmpeg_best" ]; then ffmpeg_best="$f"; fi
  done
  aud_s="$(awk -v n="$aud_best" 'BEGIN{printf "%.6f", n / 1e9}')"
  ffmpeg_s="$(awk -v n="$ffmpeg_best" 'BEGIN{printf "%.6f", n / 1e9}')"
  how="best of $runs alternating runs"
fi

awk -v a="$aud_s" -v f="$ffmpeg_s" -v how="$how" -v len="$length" 'BEGIN {
  ratio = a / f
  printf "decode %d s AMR-NB, %s: libAud %.1f ms, ffmpeg %.1f ms, ratio %.2f (target <= 1.5: %s)\n",
         len, how, a * 1000, f * 1000, ratio, ratio <= 1.5 ? "met" : "NOT met"
}'
