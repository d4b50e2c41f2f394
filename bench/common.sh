# What the benchmark scripts share; sourced, not run. Each script sets `work` (its working
# folder) before calling measure, and `bin` (the build's bin folder) before build_missing.

# require_tools SCRIPT TOOL...: stops with a message when a tool is not installed.
require_tools() {
  local script="$1" tool; shift
  for tool in "$@"; do
    command -v "$tool" >/dev/null || { echo "$script: $tool is missing (scripts/setup.sh installs it)" >&2; exit 1; }
  done
}

# build_missing SCRIPT TARGET...: builds the targets when one of their programs is missing.
build_missing() {
  local script="$1" target missing=""; shift
  for target in "$@"; do
    case "$target" in
      plutil) [ -x "$bin/support/Apple/Apple Application Support/plutil" ] || missing=1 ;;
      *) [ -x "$bin/$target" ] || missing=1 ;;
    esac
  done
  if [ -n "$missing" ]; then
    echo "$script: building $* in $build" >&2
    cmake --build "$build" --target "$@" -j2 >&2
  fi
}

# measure NAME COMMAND...: runs the command under /usr/bin/time -v with its stdout thrown
# away; sets <NAME>_wall (s), <NAME>_cpu (user + sys, s) and <NAME>_kb (peak resident KB).
measure() {
  local name="$1"; shift
  /usr/bin/time -v -o "$work/time.txt" "$@" > /dev/null
  local wall user sys kb
  wall=$(awk -F': ' '/Elapsed \(wall clock\)/ { n = split($2, p, ":"); s = 0; for (i = 1; i <= n; i++) s = s * 60 + p[i]; print s }' "$work/time.txt")
  user=$(awk -F': ' '/User time/ { print $2 }' "$work/time.txt")
  sys=$(awk -F': ' '/System time/ { print $2 }' "$work/time.txt")
  kb=$(awk -F': ' '/Maximum resident set size/ { print $2 }' "$work/time.txt")
  printf -v "${name}_wall" '%s' "$wall"
  printf -v "${name}_cpu" '%s' "$(awk -v u="$user" -v s="$sys" 'BEGIN { printf "%.3f", u + s }')"
  printf -v "${name}_kb" '%s' "$kb"
}

min() { awk -v a="$1" -v b="$2" 'BEGIN { print (a == "" || b + 0 < a + 0) ? b : a }'; }
max() { awk -v a="$1" -v b="$2" 'BEGIN { print (a == "" || b + 0 > a + 0) ? b : a }'; }
# median VALUE...: the middle value (the mean of the two middle ones for an even count).
median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
q() { printf '%q' "$1"; }

# start_service LOGFILE SETTINGSFILE SCRIPT: starts chatvane-service on a free loopback port
# and writes a settings file whose first two server entries point at it; sets service_pid
# (the caller's clean-up kills it).
start_service() {
  local log="$1" settings="$2" script="$3" base="" i
  "$bin/chatvane-service" --port 0 > "$log" 2>&1 &
  service_pid=$!
  for i in $(seq 100); do
    base=$(sed -n 's/^chatvane-service listening on \(http:[^ ]*\)$/\1/p' "$log" | head -n1)
    [ -n "$base" ] && break
    sleep 0.1
  done
  [ -n "$base" ] || { echo "$script: chatvane-service did not start: $(cat "$log")" >&2; exit 1; }
  printf '[Online]\nServer1=%s\nServer2=%s\n' "$base" "$base" > "$settings"
}

# The work folder in $work: BENCH_DIR when given (kept for the next run), else a temporary
# folder removed at exit; a service started by start_service is stopped at exit too.
service_pid=""
open_work_dir() {
  work="${BENCH_DIR:-$(mktemp -d)}"
  trap close_work_dir EXIT
}
close_work_dir() {
  [ -z "$service_pid" ] || kill "$service_pid" 2>/dev/null || true
  [ -n "${BENCH_DIR:-}" ] || rm -rf "$work"
}

# best_of_pairs RUNS "COMMAND A" "COMMAND B": runs the two commands RUNS times, alternating,
# and sets a_wall, a_cpu, b_wall, b_cpu to the best of each.
best_of_pairs() {
  local n="$1" first="$2" second="$3" i
  a_wall=""; a_cpu=""; b_wall=""; b_cpu=""
  for ((i = 0; i < n; i++)); do
    measure pa bash -c "$first"
    measure pb bash -c "$second"
    a_wall=$(min "$a_wall" "$pa_wall"); a_cpu=$(min "$a_cpu" "$pa_cpu")
    b_wall=$(min "$b_wall" "$pb_wall"); b_cpu=$(min "$b_cpu" "$pb_cpu")
  done
}

# write_bench_media FOLDER MEGABYTES SEED: per 200 MB, 1500 small files (4-60 KB), 150
# middling ones (256 KB-1.25 MB) and 4 of 10 MB, spread over 20 folders of FOLDER; contents
# from /dev/urandom, sizes from bash's RANDOM seeded with SEED. Sets bench_written (bytes).
write_bench_media() {
  local folder="$1" megabytes="$2" scale d
  scale=$(( megabytes * 1024 * 1024 ))
  RANDOM="$3"
  bench_written=0
  for d in $(seq 0 19); do mkdir -p "$folder/d$d"; done
  _bench_files() {  # count min max prefix
    local i size
    for i in $(seq 1 "$1"); do
      size=$(( $2 + (RANDOM * 32768 + RANDOM) % ($3 - $2 + 1) ))
      [ $(( bench_written + size )) -gt "$scale" ] && size=$(( scale - bench_written ))
      [ "$size" -le 0 ] && return
      head -c "$size" /dev/urandom > "$folder/d$(( i % 20 ))/$4$i.bin"
      bench_written=$(( bench_written + size ))
    done
  }
  _bench_files $(( 4 * megabytes / 200 )) $(( 10 * 1024 * 1024 )) $(( 10 * 1024 * 1024 )) large
  _bench_files $(( 150 * megabytes / 200 )) $(( 256 * 1024 )) $(( 1280 * 1024 )) middle
  _bench_files $(( 1500 * megabytes / 200 )) $(( 4 * 1024 )) $(( 60 * 1024 )) small
}
