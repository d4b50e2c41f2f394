#!/usr/bin/env bash
# The layout of later QQ versions: the same messages (1,000,000 over 200 friends) written
# once into tb_message and once into one table per friend, and the friend list (the contact
# cache build: friend query and cache file), one friend's conversation and the search of all
# conversations (scan and full-text index) timed on both. Target: the friend list of the
# per-friend layout within 2 × the time of tb_message.
#
#   bash bench/run_later_layout.sh      (CHATVANE_BUILD_DIR, MESSAGES, FRIENDS, RUNS, SCAN_KEYWORD, INDEX_KEYWORD, BENCH_DIR)
#
# Times are whole processes (start, query, exit) measured by /usr/bin/time; each side runs
# RUNS times, alternating, and the best counts. CPU time (user + sys) is printed beside
# wall time because wall time suffers when other work shares the machine.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
. "$root/bench/common.sh"
build="${CHATVANE_BUILD_DIR:-$root/build}"
bin="$build/bin"
messages="${MESSAGES:-1000000}"
friends="${FRIENDS:-200}"
runs="${RUNS:-3}"
scan_keyword="${SCAN_KEYWORD:-吃饭}"     # two characters: the scan
index_keyword="${INDEX_KEYWORD:-一起吃饭}"  # three or more: the full-text index
fixtures="$bin/chatvane-fixtures"
bench="$bin/chatvane-bench"
search="$bin/chatvane-bench-search"

require_tools run_later_layout /usr/bin/time
build_missing run_later_layout chatvane-fixtures chatvane-bench chatvane-bench-search

open_work_dir
export XDG_CACHE_HOME="$work/cache"
for layout in single later; do
  rm -rf "$work/$layout"
  "$fixtures" scale "$work/$layout" --messages "$messages" --friends "$friends" --spread --layout "$layout" \
    > "$work/fixtures-$layout.log"
  echo "$layout: $(cat "$work/fixtures-$layout.log")"
done

# The account and first friend of the scale data folder (tools/fixtures/ScaleData.h).
qq=123456789
friend=200000000

printf '\n%-44s %18s %18s %8s %8s %7s\n' "operation" "tb_message wall/cpu s" "per-friend wall/cpu s" "wall ×" "cpu ×" "target"

# compare LABEL TARGET "COMMAND ON tb_message" "COMMAND ON PER-FRIEND TABLES"
compare() {
  local label="$1" target="$2"
  best_of_pairs "$runs" "$3" "$4"
  awk -v l="$label" -v sw="$a_wall" -v sc="$a_cpu" -v lw="$b_wall" -v lc="$b_cpu" -v t="$target" 'BEGIN {
    printf "%-44s %8.2f / %-7.2f %8.2f / %-7.2f %8.2f %8.2f %7s\n", l, sw, sc, lw, lc, lw / sw, lc / sc, t }'
}

compare "friend list (contact cache, $friends friends)" "≤ 2" \
  "$(q "$bench") cache $(q "$work/single") $qq > /dev/null" "$(q "$bench") cache $(q "$work/later") $qq > /dev/null"
compare "one friend's conversation" "-" \
  "$(q "$bench") conversation $(q "$work/single") $qq $friend > /dev/null" \
  "$(q "$bench") conversation $(q "$work/later") $qq $friend > /dev/null"
compare "search all by scan \"$scan_keyword\"" "-" \
  "$(q "$search") query $(q "$work/single") $qq $(q "$scan_keyword") 1 > /dev/null" \
  "$(q "$search") query $(q "$work/later") $qq $(q "$scan_keyword") 1 > /dev/null"
compare "full-text index build" "-" \
  "$(q "$search") build $(q "$work/single") $qq > /dev/null" "$(q "$search") build $(q "$work/later") $qq > /dev/null"
compare "search all by the index \"$index_keyword\"" "-" \
  "$(q "$search") query $(q "$work/single") $qq $(q "$index_keyword") 1 > /dev/null" \
  "$(q "$search") query $(q "$work/later") $qq $(q "$index_keyword") 1 > /dev/null"

echo
for layout in single later; do
  echo "$layout: cache items $(grep -c '<item ' "$work/$layout/contents/$qq/VeskQQList.xml"); $("$search" query "$work/$layout" $qq "$index_keyword" 1)"
done
