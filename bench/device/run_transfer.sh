#!/usr/bin/env bash
# One-key transfer benchmark: lays out a phone image of about 200 MB (the demo phone plus a
# data folder of many files of mixed sizes in the QQ app's Documents), serves it with
# fakephone on loopback, and times `chatvane-cli transfer` next to `cp -r` of the same two
# folders (Documents and Library/Caches), in the same run. Each side runs RUNS times,
# alternating; the best and the median of each are reported (the median ratio is the one
# to quote: other work on the machine inflates single runs). The transferred tree is
# compared with the source byte for byte. The target is a ratio of at most 3; with TLS=1
# (fakephone --tls --service-tls: the lockdown session and the file service over TLS, as a
# real phone speaks) it is at most 4.
#
#   bash bench/device/run_transfer.sh      (CHATVANE_BUILD_DIR, MEGABYTES, RUNS, BENCH_DIR,
#                                           MUX=tcp (default: 127.0.0.1) or MUX=local, TLS=1)
set -euo pipefail

root="$(cd "$(dirname "$0")/../.." && pwd)"
. "$root/bench/common.sh"
build="${CHATVANE_BUILD_DIR:-$root/build}"
bin="$build/bin"
megabytes="${MEGABYTES:-200}"
runs="${RUNS:-5}"

if [ ! -x "$bin/chatvane-cli" ] || [ ! -x "$bin/chatvane-fixtures" ] || [ ! -x "$bin/fakephone" ]; then
  echo "run_transfer: building chatvane-cli, chatvane-fixtures, fakephone and the device library in $build" >&2
  cmake --build "$build" --target chatvane-cli chatvane-fixtures fakephone chatvane_mobiledevice -j2 >&2
fi

work="${BENCH_DIR:-$(mktemp -d)}"
phone_pid=""
cleanup() {
  [ -n "$phone_pid" ] && kill "$phone_pid" 2>/dev/null && wait "$phone_pid" 2>/dev/null
  [ -n "${BENCH_DIR:-}" ] || rm -rf "$work"
}
trap cleanup EXIT
phone="$work/phone"
rm -rf "$phone" "$work/QQRecList" "$work/cp"
"$bin/chatvane-fixtures" phone "$phone" > /dev/null
app="$(dirname "$(find "$phone/User/Applications" -maxdepth 2 -type d -name QQ.app | head -n 1)")"

scale=$(( megabytes * 1024 * 1024 ))
data="$app/Documents/bench"
write_bench_media "$data" "$megabytes" 7
written=$bench_written
# Fill what the random sizes left short with more small files.
n=0
while [ "$written" -lt "$scale" ]; do
  n=$(( n + 1 )); size=$(( scale - written )); [ "$size" -gt 61440 ] && size=61440
  head -c "$size" /dev/urandom > "$data/d$(( n % 20 ))/fill$n.bin"
  written=$(( written + size ))
done
files=$(find "$app/Documents" "$app/Library/Caches" -type f | wc -l)
bytes=$(du -sb "$app/Documents" "$app/Library/Caches" | awk '{ s += $1 } END { print s }')
echo "phone image: $files files, $bytes bytes in Documents and Library/Caches of $app"

# fakephone on a free loopback port (or, with MUX=local, on a local socket as usbmuxd itself
# listens); its first line is the port or the socket path.
if [ "${MUX:-tcp}" = local ]; then
  listen=(--socket "$work/usbmuxd")
else
  listen=(--port 0)
fi
target=3
if [ "${TLS:-0}" = 1 ]; then
  listen+=(--tls --service-tls)
  target=4
fi
"$bin/fakephone" "${listen[@]}" --phone "$phone" < /dev/null > "$work/phone.port" 2> "$work/phone.log" &
phone_pid=$!
port=""
for _ in $(seq 50); do
  port="$(head -n 1 "$work/phone.port" 2>/dev/null || true)"
  [ -n "$port" ] && break
  sleep 0.1
done
[ -n "$port" ] || { echo "run_transfer: fakephone did not start: $(cat "$work/phone.log")" >&2; exit 1; }
if [ "${MUX:-tcp}" = local ]; then
  export USBMUXD_SOCKET_ADDRESS="UNIX:$port"
else
  export USBMUXD_SOCKET_ADDRESS="127.0.0.1:$port"
fi
echo "usbmux connection: $USBMUXD_SOCKET_ADDRESS$([ "$target" = 4 ] && echo ', session and file service over TLS')"
settings="$work/VeskWX.Dat"
printf '[Global]\nRecD = %s/\n' "$work" > "$settings"

now() { date +%s%N; }  # nanoseconds
secs() { awk -v n="$1" 'BEGIN { printf "%.2f", n / 1e9 }'; }
best_transfer=""; best_cp=""; all_transfer=""; all_cp=""
for run in $(seq 1 "$runs"); do
  rm -rf "$work/QQRecList"
  sync  # both sides start without dirty pages of the image or of the other side's copy
  start=$(now)
  "$bin/chatvane-cli" transfer "run$run" --settings "$settings" > "$work/transfer.log"
  t=$(( $(now) - start ))
  [ "$(tail -n 1 "$work/transfer.log" | grep -c '传输结束！！！$')" = 1 ] || { echo "run_transfer: the transfer did not end completely" >&2; exit 1; }
  # The copy must be exact: Documents at the top, the caches under Library/Caches.
  diff -r "$app/Library/Caches" "$work/QQRecList/run$run/Library/Caches" > /dev/null
  diff -r -x Library "$app/Documents" "$work/QQRecList/run$run" > /dev/null

  rm -rf "$work/cp"; mkdir -p "$work/cp/Library"
  sync
  start=$(now)
  cp -r "$app/Documents" "$work/cp/Documents"
  cp -r "$app/Library/Caches" "$work/cp/Library/Caches"
  c=$(( $(now) - start ))
  echo "run $run: chatvane-cli transfer $(secs "$t") s, cp -r $(secs "$c") s"
  all_transfer="$all_transfer $t"; all_cp="$all_cp $c"
  if [ -z "$best_transfer" ] || [ "$t" -lt "$best_transfer" ]; then best_transfer=$t; fi
  if [ -z "$best_cp" ] || [ "$c" -lt "$best_cp" ]; then best_cp=$c; fi
done
rm -rf "$work/QQRecList" "$work/cp"

median() { printf '%s\n' $1 | sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
report() {  # label transfer-ns cp-ns
  awk -v l="$1" -v t="$2" -v c="$3" -v b="$bytes" -v target="$target" 'BEGIN {
    printf "%s: chatvane-cli transfer %.2f s (%.1f MB/s), cp -r %.2f s (%.1f MB/s); ratio %.2f (target <= %d)\n",
           l, t / 1e9, b / 1048576 / (t / 1e9), c / 1e9, b / 1048576 / (c / 1e9), t / c, target }'
}
report best "$best_transfer" "$best_cp"
report median "$(median "$all_transfer")" "$(median "$all_cp")"
