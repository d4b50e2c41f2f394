#!/usr/bin/env bash
# Statistics benchmark: one friend with 1,000,000 messages in an account of FRIENDS friends.
# For the friend and for the whole account, Chatvane's counts (every statement of the
# figures, run by chatvane-bench-stats) next to the sqlite3 shell running the very same
# statements, and the faces and words next to the shell's plain scan of the text column; then
# the "统计" window's time to its first chart.
#
#   bash bench/run_stats.sh            (CHATVANE_BUILD_DIR, MESSAGES, FRIENDS, RUNS, BENCH_DIR,
#                                       VARIED=1: no two texts alike, the words' worst case)
#
# Whole processes, RUNS alternating pairs, the best of each side; CPU time beside wall time.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
. "$root/bench/common.sh"
build="${CHATVANE_BUILD_DIR:-$root/build}"
bin="$build/bin"
messages="${MESSAGES:-1000000}"
friends="${FRIENDS:-200}"
runs="${RUNS:-3}"
fixtures="$bin/chatvane-fixtures"
bench="$bin/chatvane-bench-stats"

require_tools run_stats /usr/bin/time sqlite3
build_missing run_stats chatvane-fixtures chatvane-bench-stats

open_work_dir
data="$work/data"
rm -rf "$data"
varied=()
[ "${VARIED:-0}" = 1 ] && varied=(--varied)
"$fixtures" scale "$data" --messages "$messages" --friends "$friends" "${varied[@]}" > "$work/fixtures.log"
echo "data folder: $(cat "$work/fixtures.log")"
qq=123456789
friend=200000000
db="$data/contents/$qq/QQ.db"

"$bench" sql "$data" $qq $friend > "$work/friend.sql"
"$bench" sql "$data" $qq > "$work/account.sql"
"$bench" scan-sql "$data" $qq $friend > "$work/friend-scan.sql"
"$bench" scan-sql "$data" $qq > "$work/account-scan.sql"

printf '\n%-40s %18s %18s %8s %8s %7s\n' "operation" "sqlite3 wall/cpu s" "Chatvane wall/cpu s" "wall ×" "cpu ×" "target"

# compare LABEL TARGET "SQLITE COMMAND" "CHATVANE COMMAND"
compare() {
  local label="$1" target="$2" reference="$3" ours="$4"
  local rw="" rc="" ow="" oc="" i
  for ((i = 0; i < runs; i++)); do
    measure ref bash -c "$reference"
    measure our bash -c "$ours"
    rw=$(min "$rw" "$ref_wall"); rc=$(min "$rc" "$ref_cpu")
    ow=$(min "$ow" "$our_wall"); oc=$(min "$oc" "$our_cpu")
  done
  awk -v l="$label" -v rw="$rw" -v rc="$rc" -v ow="$ow" -v oc="$oc" -v t="$target" 'BEGIN {
    printf "%-40s %8.2f / %-7.2f %8.2f / %-7.2f %8.2f %8.2f %7s\n", l, rw, rc, ow, oc, ow / rw, oc / rc, "≤ " t }'
}

compare "friend counts ($messages messages)" 1.2 \
  "sqlite3 -readonly $(q "$db") < $(q "$work/friend.sql") > /dev/null" \
  "$(q "$bench") counts $(q "$data") $qq $friend"
compare "account counts" 1.2 \
  "sqlite3 -readonly $(q "$db") < $(q "$work/account.sql") > /dev/null" \
  "$(q "$bench") counts $(q "$data") $qq"
compare "friend faces and words" 3 \
  "sqlite3 -readonly $(q "$db") < $(q "$work/friend-scan.sql") > /dev/null" \
  "$(q "$bench") texts $(q "$data") $qq $friend"
compare "account faces and words" 3 \
  "sqlite3 -readonly $(q "$db") < $(q "$work/account-scan.sql") > /dev/null" \
  "$(q "$bench") texts $(q "$data") $qq"

# The "统计" window, offscreen: milliseconds to its first painted charts, to all the counts and
# to the faces and words; the median of RUNS openings.
printf '\n%-40s %14s %14s %14s %9s\n' "window (offscreen)" "first chart ms" "counts ms" "words ms" "target"
window() {
  local label="$1"; shift
  local firsts=() counts=() texts=() i line
  for ((i = 0; i < runs; i++)); do
    line=$(QT_QPA_PLATFORM=offscreen "$bench" window "$@" 2> /dev/null)
    firsts+=("$(sed -n 's/.*first_chart_ms=\([0-9]*\).*/\1/p' <<< "$line")")
    counts+=("$(sed -n 's/.*counts_ms=\([0-9]*\).*/\1/p' <<< "$line")")
    texts+=("$(sed -n 's/.*texts_ms=\([0-9]*\).*/\1/p' <<< "$line")")
  done
  printf '%-40s %14s %14s %14s %9s\n' "$label" "$(median "${firsts[@]}")" "$(median "${counts[@]}")" \
    "$(median "${texts[@]}")" "≤ 500"
}
window "friend ($messages messages)" "$data" $qq $friend
window "account" "$data" $qq
