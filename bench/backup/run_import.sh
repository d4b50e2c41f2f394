#!/usr/bin/env bash
# Backup import benchmark: a data folder of about 200 MB (the demo data plus many files of
# mixed sizes in an account's media folder) is backed up by the fixture generator, plain and
# encrypted (PBKDF2 rounds set low), and `chatvane-cli import-backup` is timed next to
#   plain:     cp -r of the same files (the data folder less Library/Caches);
#   encrypted: openssl enc -d -aes-256-cbc of the same number of bytes, plus that cp -r.
# Each side runs RUNS times, alternating; best and median are reported. Every import is
# compared with the data folder byte for byte. Targets: plain <= 1.5, encrypted <= 2.
#
#   bash bench/backup/run_import.sh      (CHATVANE_BUILD_DIR, MEGABYTES, RUNS, BENCH_DIR)
set -euo pipefail

root="$(cd "$(dirname "$0")/../.." && pwd)"
. "$root/bench/common.sh"
build="${CHATVANE_BUILD_DIR:-$root/build}"
bin="$build/bin"
megabytes="${MEGABYTES:-200}"
runs="${RUNS:-5}"

if [ ! -x "$bin/chatvane-cli" ] || [ ! -x "$bin/chatvane-fixtures" ]; then
  echo "run_import: building chatvane-cli and chatvane-fixtures in $build" >&2
  cmake --build "$build" --target chatvane-cli chatvane-fixtures -j2 >&2
fi

work="${BENCH_DIR:-$(mktemp -d)}"
cleanup() { [ -n "${BENCH_DIR:-}" ] || rm -rf "$work"; }
trap cleanup EXIT
data="$work/data"
rm -rf "$data" "$work/plain" "$work/encrypted" "$work/QQRecList" "$work/cp"
"$bin/chatvane-fixtures" demo "$data" > /dev/null

write_bench_media "$data/356812047/bench" "$megabytes" 11
rm -rf "$data/Library/Caches"  # not in backups; cp -r copies the same files as the import
files=$(find "$data" -type f | wc -l)
bytes=$(du -sb "$data" | awk '{ print $1 }')
echo "data folder: $files files, $bytes bytes"

"$bin/chatvane-fixtures" backup "$work/plain" --form db --from "$data" > /dev/null
"$bin/chatvane-fixtures" backup "$work/encrypted" --form db --from "$data" --password bench --rounds 1 > /dev/null
printf 'bench\n' > "$work/password"
# The reference for decryption: one stream of the same size, one key.
head -c "$bytes" /dev/urandom > "$work/blob"
key=$(head -c 32 /dev/urandom | od -An -tx1 | tr -d ' \n')
iv=00000000000000000000000000000000
openssl enc -aes-256-cbc -K "$key" -iv "$iv" -in "$work/blob" -out "$work/blob.enc"
rm -f "$work/blob"
settings="$work/VeskWX.Dat"
printf '[Global]\nRecD = %s/\n' "$work" > "$settings"

now() { date +%s%N; }
secs() { awk -v n="$1" 'BEGIN { printf "%.2f", n / 1e9 }'; }
timed() {  # command...: runs it, prints nanoseconds
  local start; sync; start=$(now); "$@" > /dev/null; echo $(( $(now) - start ))
}
import_plain() { "$bin/chatvane-cli" import-backup "$work/plain" p --overwrite --settings "$settings"; }
import_encrypted() {
  "$bin/chatvane-cli" import-backup "$work/encrypted" e --overwrite --password-file "$work/password" --settings "$settings"
}
# Removing the last copy is not timed: each side starts from an empty target.
copy() { cp -r "$data" "$work/cp"; }
decrypt_and_copy() {
  openssl enc -d -aes-256-cbc -K "$key" -iv "$iv" -in "$work/blob.enc" -out "$work/blob.dec"
  cp -r "$data" "$work/cp"
}

all_p=""; all_c=""; all_e=""; all_d=""
for run in $(seq 1 "$runs"); do
  rm -rf "$work/QQRecList"
  p=$(timed import_plain)
  diff -r "$data" "$work/QQRecList/p" > /dev/null
  rm -rf "$work/cp"
  c=$(timed copy)
  rm -rf "$work/QQRecList" "$work/cp"
  e=$(timed import_encrypted)
  diff -r "$data" "$work/QQRecList/e" > /dev/null
  d=$(timed decrypt_and_copy)
  rm -f "$work/blob.dec"
  echo "run $run: import plain $(secs "$p") s, cp -r $(secs "$c") s; import encrypted $(secs "$e") s, openssl + cp -r $(secs "$d") s"
  all_p="$all_p $p"; all_c="$all_c $c"; all_e="$all_e $e"; all_d="$all_d $d"
done
rm -rf "$work/QQRecList" "$work/cp"

median() { printf '%s\n' $1 | sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
best() { printf '%s\n' $1 | sort -n | head -n 1; }
report() {  # label ours reference target reference-name
  awk -v l="$1" -v t="$2" -v c="$3" -v g="$4" -v n="$5" -v b="$bytes" 'BEGIN {
    printf "%s: import %.2f s (%.1f MB/s), %s %.2f s; ratio %.2f (target <= %s)\n",
           l, t / 1e9, b / 1048576 / (t / 1e9), n, c / 1e9, t / c, g }'
}
report "plain, best" "$(best "$all_p")" "$(best "$all_c")" 1.5 "cp -r"
report "plain, median" "$(median "$all_p")" "$(median "$all_c")" 1.5 "cp -r"
report "encrypted, best" "$(best "$all_e")" "$(best "$all_d")" 2 "openssl enc -d + cp -r"
report "encrypted, median" "$(median "$all_e")" "$(median "$all_d")" 2 "openssl enc -d + cp -r"
