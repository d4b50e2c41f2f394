#!/usr/bin/env bash
# Browse benchmarks: builds a large data folder with the fixture generator (one friend with
# 1,000,000 messages, 5,000 friends in the friend list and property list) and prints, for
# each operation, Chatvane's time next to the sqlite3 shell running the same SQL on the
# same file, measured in the same run, and the peak memory of the process holding the
# large conversation.
#
#   bash bench/run_browse.sh            (CHATVANE_BUILD_DIR, MESSAGES, FRIENDS, RUNS, KEYWORD, BENCH_DIR)
#
# Times are whole processes (start, query, exit) measured by /usr/bin/time; each pair runs
# RUNS times, alternating, and the best of each side counts. CPU time (user + sys) is
# printed beside wall time because wall time suffers when other work shares the machine.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
. "$root/bench/common.sh"
build="${CHATVANE_BUILD_DIR:-$root/build}"
bin="$build/bin"
messages="${MESSAGES:-1000000}"
friends="${FRIENDS:-5000}"
runs="${RUNS:-3}"
keyword="${KEYWORD:-吃饭}"
fixtures="$bin/chatvane-fixtures"
bench="$bin/chatvane-bench"
plutil="$bin/support/Apple/Apple Application Support/plutil"

require_tools run_browse /usr/bin/time sqlite3
build_missing run_browse chatvane-fixtures chatvane-bench plutil

open_work_dir
data="$work/data"
rm -rf "$data"
"$fixtures" scale "$data" --messages "$messages" --friends "$friends" > "$work/fixtures.log"
echo "data folder: $(cat "$work/fixtures.log")"

# The account and the busy friend of the scale data folder (tools/fixtures/ScaleData.h).
qq=123456789
friend=200000000
db="$data/contents/$qq/QQ.db"
plist="$data/contents/$qq/QQFriendList.plist"

# The statements exactly as Chatvane runs them; the search keyword is a bound value in
# both (the shell's .parameter binds it to the statement's one "?").
"$bench" sql conversation "$friend" > "$work/conversation.sql"
"$bench" sql pictures "$friend" > "$work/pictures.sql"
{ printf ".parameter set ?1 '%s'\n" "${keyword//\'/\'\'}"; "$bench" sql search "$friend"; } > "$work/search.sql"
"$bench" sql friends "$friend" > "$work/friends.sql"
cat "$work/conversation.sql" "$work/pictures.sql" > "$work/view.sql"

printf '\n%-44s %18s %18s %8s %8s %7s\n' "operation" "sqlite3 wall/cpu s" "Chatvane wall/cpu s" "wall ×" "cpu ×" "target"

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
    printf "%-44s %8.2f / %-7.2f %8.2f / %-7.2f %8.2f %8.2f %7s\n", l, rw, rc, ow, oc, ow / rw, oc / rc, "≤ " t }'
}

compare "conversation query ($messages messages)" 1.2 \
  "sqlite3 -readonly $(q "$db") < $(q "$work/conversation.sql") > /dev/null" \
  "$(q "$bench") query $(q "$data") $qq $friend > /dev/null"
compare "conversation view (messages + pictures)" 1.2 \
  "sqlite3 -readonly $(q "$db") < $(q "$work/view.sql") > /dev/null" \
  "$(q "$bench") conversation $(q "$data") $qq $friend > /dev/null"
compare "keyword search \"$keyword\"" 1.2 \
  "sqlite3 -readonly $(q "$db") < $(q "$work/search.sql") > /dev/null" \
  "$(q "$bench") search $(q "$data") $qq $friend $(q "$keyword") > /dev/null"
compare "contact cache build ($friends friends)" 2 \
  "sqlite3 -readonly $(q "$db") < $(q "$work/friends.sql") > /dev/null && $(q "$plutil") -convert xml1 $(q "$plist") -s -o $(q "$work/friends.xms")" \
  "CommonProgramFiles=$(q "$bin/support") $(q "$bench") cache $(q "$data") $qq > /dev/null"

measure hold "$bench" conversation "$data" "$qq" "$friend"
awk -v kb="$hold_kb" -v n="$messages" 'BEGIN {
  printf "\npeak memory of a process holding the %d-message conversation: %.0f MB (target ≤ 300 MB)\n", n, kb / 1024 }'
hits=$("$bench" search "$data" "$qq" "$friend" "$keyword" | sed 's/.*rows=\([0-9]*\).*/\1/')
echo "keyword hits: $hits; cache items: $(grep -c '<item ' "$data/contents/$qq/VeskQQList.xml")"
