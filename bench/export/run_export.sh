#!/usr/bin/env bash
# HTML export benchmark: builds the large data folder of the browse benchmark (one friend
# with 1,000,000 messages, 5,000 friends), exports the busy friend with chatvane-cli
# export-html (10,000 rows a page, pictures and voice off) against chatvane-service on
# loopback, and sets its time next to `sqlite3 -readonly -html` writing the same friend's
# query to a file, measured in the same run. Prints both times, the ratio (target ≤ 1.5),
# messages per second and the export's peak memory.
#
#   bash bench/export/run_export.sh     (CHATVANE_BUILD_DIR, MESSAGES, FRIENDS, RUNS, BENCH_DIR)
#
# Times are whole processes measured by /usr/bin/time; each pair runs RUNS times,
# alternating, and the best of each side counts.
set -euo pipefail

root="$(cd "$(dirname "$0")/../.." && pwd)"
. "$root/bench/common.sh"
build="${CHATVANE_BUILD_DIR:-$root/build}"
bin="$build/bin"
messages="${MESSAGES:-1000000}"
friends="${FRIENDS:-5000}"
runs="${RUNS:-1}"
fixtures="$bin/chatvane-fixtures"
bench="$bin/chatvane-bench"
cli="$bin/chatvane-cli"

require_tools run_export /usr/bin/time sqlite3
build_missing run_export chatvane-fixtures chatvane-bench chatvane-cli chatvane-service plutil

open_work_dir
data="$work/data"
rm -rf "$data" "$work/out"
mkdir -p "$work/out"
"$fixtures" scale "$data" --messages "$messages" --friends "$friends" > "$work/fixtures.log"
echo "data folder: $(cat "$work/fixtures.log")"

# The account and the busy friend of the scale data folder (tools/fixtures/ScaleData.h).
qq=123456789
friend=200000000
db="$data/contents/$qq/QQ.db"

# The service on a free loopback port, named in the settings file the export reads.
start_service "$work/service.log" "$work/VeskWX.Dat" run_export

# The friend's conversation statement exactly as the export runs it.
"$bench" sql conversation "$friend" > "$work/conversation.sql"

# The rows' pages only: the charts of the first page are measured by bench/run_stats.sh.
reference="sqlite3 -readonly -html $(q "$db") < $(q "$work/conversation.sql") > $(q "$work/reference.html")"
ours="CommonProgramFiles=$(q "$bin/support") $(q "$cli") export-html $(q "$data") $qq --friend $friend \
--out $(q "$work/out/chat.html") --page-size 10000 --no-pictures --no-voice --no-stats --settings $(q "$work/VeskWX.Dat")"

rw="" rc="" ow="" oc="" okb=""
for ((i = 0; i < runs; i++)); do
  measure ref bash -c "$reference"
  rm -f "$work/out/"*
  measure our bash -c "$ours"
  rw=$(min "$rw" "$ref_wall"); rc=$(min "$rc" "$ref_cpu")
  ow=$(min "$ow" "$our_wall"); oc=$(min "$oc" "$our_cpu")
  okb=$(max "$okb" "$our_kb")
done

pages=$(find "$work/out" -name '*.html' | wc -l)
rows=$(cat "$work/out/"*.html | grep -o 'class="t1tr1"' | wc -l)
echo "export: $pages pages, $rows message rows, $(du -sh "$work/out" | cut -f1); sqlite3 -html: $(du -sh "$work/reference.html" | cut -f1)"
awk -v rw="$rw" -v rc="$rc" -v ow="$ow" -v oc="$oc" -v n="$messages" -v kb="$okb" 'BEGIN {
  printf "\n%-34s %10s %10s\n", "", "wall s", "cpu s"
  printf "%-34s %10.2f %10.2f\n", "sqlite3 -readonly -html > file", rw, rc
  printf "%-34s %10.2f %10.2f\n", "chatvane-cli export-html", ow, oc
  printf "%-34s %10.2f %10.2f   (target ≤ 1.5)\n", "ratio", ow / rw, oc / rc
  printf "\nexport speed: %.0f messages per second (wall)\n", n / ow
  printf "peak memory of the export: %.0f MB\n", kb / 1024 }'
