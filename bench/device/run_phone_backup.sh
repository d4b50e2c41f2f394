#!/usr/bin/env bash
# Backup benchmark: lays out a phone image of about 200 MB (the demo phone in the iOS 8+
# layout plus many files of mixed sizes in the QQ app's Documents), serves it with
# fakephone on loopback, and times a full backup by `chatvane-cli backup-phone --full` next
# to Debian's `idevicebackup2 backup --full` from the same fakephone (alternating, RUNS times
# each), and next to `cp -r` of the phone's files; then an incremental backup with nothing
# changed, and the peak memory of each chatvane-cli run. Targets: Chatvane's full backup at
# most 1.0 x idevicebackup2 and at most 3 x cp -r (medians), the incremental one under 1 s,
# peak memory under 100 MB.
#
#   bash bench/device/run_phone_backup.sh   (CHATVANE_BUILD_DIR, MEGABYTES, RUNS, BENCH_DIR)
set -euo pipefail

root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${CHATVANE_BUILD_DIR:-$root/build}"
bin="$build/bin"
megabytes="${MEGABYTES:-200}"
runs="${RUNS:-3}"
source "$root/bench/common.sh"
require_tools run_phone_backup idevicebackup2
build_missing run_phone_backup chatvane-cli chatvane-fixtures fakephone

work="${BENCH_DIR:-$(mktemp -d)}"
phone_pid=""
cleanup() {
  [ -n "$phone_pid" ] && kill "$phone_pid" 2>/dev/null && wait "$phone_pid" 2>/dev/null
  [ -n "${BENCH_DIR:-}" ] || rm -rf "$work"
}
trap cleanup EXIT
phone="$work/phone"
rm -rf "$phone" "$work/ours" "$work/stock" "$work/cp"
"$bin/chatvane-fixtures" phone "$phone" --containers > /dev/null
mkdir -p "$phone/private/var/mobile/Media"
app="$(find "$phone/private/var/mobile/Containers/Data/Application" -mindepth 1 -maxdepth 1 -type d | while read -r d; do
  [ -d "$d/Documents/contents" ] && echo "$d"; done | head -n 1)"
[ -n "$app" ] || { echo "run_phone_backup: no QQ container in the phone image" >&2; exit 1; }

write_bench_media "$app/Documents/bench" "$megabytes" 7
bytes=$(du -sb "$phone/private/var/mobile/Containers/Data/Application" | awk '{ print $1 }')
files=$(find "$phone/private/var/mobile/Containers/Data/Application" -type f | wc -l)
echo "phone image: $files files, $bytes bytes of app data"

"$bin/fakephone" --port 0 --phone "$phone" --containers --no-afc2 < /dev/null > "$work/phone.port" 2> "$work/phone.log" &
phone_pid=$!
port=""
for _ in $(seq 50); do
  port="$(head -n 1 "$work/phone.port" 2>/dev/null || true)"
  [ -n "$port" ] && break
  sleep 0.1
done
[ -n "$port" ] || { echo "run_phone_backup: fakephone did not start: $(cat "$work/phone.log")" >&2; exit 1; }
export USBMUXD_SOCKET_ADDRESS="127.0.0.1:$port"
settings="$work/VeskWX.Dat"
printf '[Global]\nRecD = %s/\n' "$work" > "$settings"

ours=(); stock=(); copies=(); peak=0
for run in $(seq 1 "$runs"); do
  rm -rf "$work/ours" "$work/stock" "$work/cp"; mkdir -p "$work/stock"
  sync
  measure o "$bin/chatvane-cli" backup-phone --full --into "$work/ours" --settings "$settings"
  sync
  measure s idevicebackup2 backup --full "$work/stock"
  sync
  measure c cp -r "$phone/private/var/mobile/Containers/Data/Application" "$work/cp"
  echo "run $run: chatvane-cli backup-phone --full ${o_wall} s (peak ${o_kb} KB), idevicebackup2 --full ${s_wall} s, cp -r ${c_wall} s"
  ours+=("$o_wall"); stock+=("$s_wall"); copies+=("$c_wall"); peak=$(max "$peak" "$o_kb")
done
measure i "$bin/chatvane-cli" backup-phone --into "$work/ours" --settings "$settings"
peak=$(max "$peak" "$i_kb")
mo=$(median "${ours[@]}"); ms=$(median "${stock[@]}"); mc=$(median "${copies[@]}")
awk -v o="$mo" -v s="$ms" -v c="$mc" -v i="$i_wall" -v p="$peak" 'BEGIN {
  printf "median full backup: chatvane-cli %.2f s, idevicebackup2 %.2f s (ratio %.2f, target <= 1.0), cp -r %.2f s (ratio %.2f, target <= 3)\n", o, s, o / s, c, o / c
  printf "incremental backup, nothing changed: %.2f s (target < 1 s)\n", i
  printf "peak memory of chatvane-cli: %.1f MB (target < 100 MB)\n", p / 1024 }'
