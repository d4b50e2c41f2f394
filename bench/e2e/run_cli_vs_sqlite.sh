#!/usr/bin/env bash
# Whole commands as a user runs them: chatvane-cli, start to exit, against the sqlite3 shell
# running the same SQL on the same file, each with its output where a user would send it.
# Data: one friend with 1,000,000 messages (chatvane-fixtures scale), TZ=Asia/Shanghai.
#   messages DATA QQ --friend N > /dev/null      vs  sqlite3 -readonly QQ.db < conversation query > /dev/null
#   search … --keyword K > /dev/null             vs  the same search statement, K bound
#   export-html … --page-size 10000 --no-pictures --no-voice --out DIR/x.html
#                                                vs  sqlite3 -readonly -html QQ.db < conversation query > DIR/x.html
# Each comparison runs RUNS pairs (at least 5), alternating the two sides and which goes
# first; the medians of each side's wall and CPU (user + sys) times are compared. Targets:
# messages ≤ 1.1, search ≤ 1.1, export ≤ 1.3, the export's peak memory ≤ 250 MB.
#
#   bash bench/e2e/run_cli_vs_sqlite.sh   (CHATVANE_BUILD_DIR, MESSAGES, FRIENDS, RUNS, KEYWORD,
#                                          BENCH_DIR, OUTPUTS: a folder to keep one run's outputs in)
set -euo pipefail

root="$(cd "$(dirname "$0")/../.." && pwd)"
. "$root/bench/common.sh"
build="${CHATVANE_BUILD_DIR:-$root/build}"
bin="$build/bin"
messages="${MESSAGES:-1000000}"
friends="${FRIENDS:-5000}"
runs="${RUNS:-5}"
keyword="${KEYWORD:-吃饭}"
export TZ=Asia/Shanghai
[ "$runs" -ge 5 ] || { echo "run_cli_vs_sqlite: RUNS must be at least 5" >&2; exit 1; }

require_tools run_cli_vs_sqlite /usr/bin/time sqlite3
build_missing run_cli_vs_sqlite chatvane-cli chatvane-fixtures chatvane-bench chatvane-service plutil

open_work_dir
data="$work/data"
rm -rf "$data" "$work/out" "$work/ref"
mkdir -p "$work/out" "$work/ref"
"$bin/chatvane-fixtures" scale "$data" --messages "$messages" --friends "$friends" > "$work/fixtures.log"
echo "data folder: $(cat "$work/fixtures.log")"

# The account and the busy friend of the scale data folder (tools/fixtures/ScaleData.h).
qq=123456789
friend=200000000
db="$data/contents/$qq/QQ.db"
start_service "$work/service.log" "$work/VeskWX.Dat" run_cli_vs_sqlite

# The statements exactly as chatvane-cli runs them; the keyword is bound in both.
"$bin/chatvane-bench" sql conversation "$friend" > "$work/conversation.sql"
{ printf ".parameter set ?1 '%s'\n" "${keyword//\'/\'\'}"; "$bin/chatvane-bench" sql search "$friend"; } > "$work/search.sql"

cli="$(q "$bin/chatvane-cli")"
account="$(q "$data") $qq --friend $friend --settings $(q "$work/VeskWX.Dat")"
# The first read builds the friend list cache; the commands below all find it made.
"$bin/chatvane-cli" friends "$data" "$qq" --settings "$work/VeskWX.Dat" > /dev/null

if [ -n "${OUTPUTS:-}" ]; then
  mkdir -p "$OUTPUTS/export"
  "$bin/chatvane-cli" messages "$data" "$qq" --friend "$friend" --settings "$work/VeskWX.Dat" > "$OUTPUTS/messages.tsv"
  "$bin/chatvane-cli" search "$data" "$qq" --friend "$friend" --keyword "$keyword" --settings "$work/VeskWX.Dat" > "$OUTPUTS/search.tsv"
  rm -rf "$OUTPUTS/export"/*
  "$bin/chatvane-cli" export-html "$data" "$qq" --friend "$friend" --settings "$work/VeskWX.Dat" \
    --page-size 10000 --no-pictures --no-voice --out "$OUTPUTS/export/x.html" > /dev/null
  echo "outputs kept in $OUTPUTS"
fi

printf '\n%-26s %22s %22s %14s\n' "command ($runs pairs, medians)" "sqlite3 wall / cpu s" "chatvane wall / cpu s" "ratio wall/cpu"

# compare LABEL TARGET SQLITE_COMMAND CHATVANE_COMMAND [BEFORE_EACH]: RUNS alternating pairs.
compare() {
  local label="$1" target="$2" reference="$3" ours="$4" before="${5:-true}"
  local rws=() rcs=() ows=() ocs=() i
  our_peak=""
  for ((i = 0; i < runs; i++)); do
    bash -c "$before"
    if ((i % 2)); then
      measure our bash -c "$ours"; measure ref bash -c "$reference"
    else
      measure ref bash -c "$reference"; measure our bash -c "$ours"
    fi
    rws+=("$ref_wall"); rcs+=("$ref_cpu"); ows+=("$our_wall"); ocs+=("$our_cpu")
    our_peak=$(max "$our_peak" "$our_kb")
  done
  awk -v l="$label" -v t="$target" -v rw="$(median "${rws[@]}")" -v rc="$(median "${rcs[@]}")" \
      -v ow="$(median "${ows[@]}")" -v oc="$(median "${ocs[@]}")" 'BEGIN {
    printf "%-26s %10.3f / %-9.3f %10.3f / %-9.3f %5.2f / %-5.2f (target ≤ %s)\n", l, rw, rc, ow, oc, ow / rw, oc / rc, t }'
}

compare "messages" 1.1 \
  "sqlite3 -readonly $(q "$db") < $(q "$work/conversation.sql") > /dev/null" \
  "$cli messages $account > /dev/null"
compare "search \"$keyword\"" 1.1 \
  "sqlite3 -readonly $(q "$db") < $(q "$work/search.sql") > /dev/null" \
  "$cli search $account --keyword $(q "$keyword") > /dev/null"
# The charts of the first page (--no-stats leaves them out) are measured by bench/run_stats.sh.
compare "export-html" 1.3 \
  "sqlite3 -readonly -html $(q "$db") < $(q "$work/conversation.sql") > $(q "$work/ref/x.html")" \
  "$cli export-html $account --page-size 10000 --no-pictures --no-voice --no-stats --out $(q "$work/out/x.html")" \
  "rm -f $(q "$work/out")/* $(q "$work/ref")/*"
awk -v kb="$our_peak" 'BEGIN { printf "\npeak memory of export-html: %.0f MB (target ≤ 250 MB)\n", kb / 1024 }'
echo "export: $(find "$work/out" -name '*.html' | wc -l) pages, $(du -sh "$work/out" | cut -f1); sqlite3 -html: $(du -sh "$work/ref/x.html" | cut -f1)"
echo "load while measuring: $(cut -d' ' -f1-3 /proc/loadavg) ($(nproc) CPUs)"
