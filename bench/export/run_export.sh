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
build="${CHATVANE_BUILD_DIR:-$root/build}"
bin="$build/bin"
messages="${MESSAGES:-1000000}"
friends="${FRIENDS:-5000}"
runs="${RUNS:-1}"
fixtures="$bin/chatvane-fixtures"
bench="$bin/chatvane-bench"
cli="$bin/chatvane-cli"
service="$bin/chatvane-service"

for tool in /usr/bin/time sqlite3; do
  command -v "$tool" >/dev/null || { echo "run_export: $tool is missing (scripts/setup.sh installs it)" >&2; exit 1; }
done
if [ ! -x "$fixtures" ] || [ ! -x "$bench" ] || [ ! -x "$cli" ] || [ ! -x "$service" ]; then
  echo "run_export: building chatvane-fixtures, chatvane-bench, chatvane-cli and chatvane-service in $build" >&2
  cmake --build "$build" --target chatvane-fixtures chatvane-bench chatvane-cli chatvane-service plutil -j2 >&2
fi

work="${BENCH_DIR:-$(mktemp -d)}"
service_pid=""
cleanup() {
  [ -z "$service_pid" ] || kill "$service_pid" 2>/dev/null || true
  [ -n "${BENCH_DIR:-}" ] || rm -rf "$work"
}
trap cleanup EXIT
data="$work/data"
rm -rf "$data" "$work/out"
mkdir -p "$work/out"
"$fixtures" scale "$data" --messages "$messages" --friends "$friends" > "$work/fixtures.log"
echo "data folder: $(cat "$work/fixtures.log")"

# The account and the busy friend of the scale data folder (tools/fixtures/ScaleData.h).
qq=123456789
friend=200000000
db="$data/contents/$qq/QQ.db"

# The service on a free loopback port; its first line names the base address.
"$service" --port 0 > "$work/service.log" 2>&1 &
service_pid=$!
base=""
for _ in $(seq 100); do
  base=$(sed -n 's/^chatvane-service listening on \(http:[^ ]*\)$/\1/p' "$work/service.log" | head -n1)
  [ -n "$base" ] && break
  sleep 0.1
done
[ -n "$base" ] || { echo "run_export: chatvane-service did not start: $(cat "$work/service.log")" >&2; exit 1; }
printf '[Online]\nServer1=%s\nServer2=%s\n' "$base" "$base" > "$work/VeskWX.Dat"

# The friend's conversation statement exactly as the export runs it.
"$bench" sql conversation "$friend" > "$work/conversation.sql"

# measure NAME COMMAND...: runs it under /usr/bin/time -v; sets <NAME>_wall, _cpu, _kb.
measure() {
  local name="$1"; shift
  /usr/bin/time -v -o "$work/time.txt" "$@" > /dev/null
  local wall user sys kb
  wall=$(awk -F': ' '/Elapsed \(wall clock\)/ { n = split($2, p, ":"); s = 0; for (i = 1; i <= n; i++) s = s * 60 + p[i]; print s }' "$work/time.txt")
  user=$(awk -F': ' '/User time/ { print $2 }' "$work/time.txt")
  sys=$(awk -F': ' '/System time/ { print $2 }' "$work/time.txt")
  kb=$(awk -F': ' '/Maximum resident set size/ { print $2 }' "$work/time.txt")
  printf -v "${name}_wall" '%s' "$wall"
  printf -v "${name}_cpu" '%s' "$(awk -v u="$user" -v s="$sys" 'BEGIN { printf "%.2f", u + s }')"
  printf -v "${name}_kb" '%s' "$kb"
}
min() { awk -v a="$1" -v b="$2" 'BEGIN { print (a == "" || b + 0 < a + 0) ? b : a }'; }

q() { printf '%q' "$1"; }
reference="sqlite3 -readonly -html $(q "$db") < $(q "$work/conversation.sql") > $(q "$work/reference.html")"
ours="CommonProgramFiles=$(q "$bin/support") $(q "$cli") export-html $(q "$data") $qq --friend $friend \
--out $(q "$work/out/chat.html") --page-size 10000 --no-pictures --no-voice --settings $(q "$work/VeskWX.Dat")"

rw="" rc="" ow="" oc="" okb=""
for ((i = 0; i < runs; i++)); do
  measure ref bash -c "$reference"
  rm -f "$work/out/"*
  measure our bash -c "$ours"
  rw=$(min "$rw" "$ref_wall"); rc=$(min "$rc" "$ref_cpu")
  ow=$(min "$ow" "$our_wall"); oc=$(min "$oc" "$our_cpu")
  okb=$(awk -v a="$okb" -v b="$our_kb" 'BEGIN { print (a == "" || b + 0 > a + 0) ? b : a }')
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
