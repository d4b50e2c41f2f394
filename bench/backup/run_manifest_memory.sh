#!/usr/bin/env bash
# Peak memory of an encrypted backup import with a long manifest: the fixture generator
# writes an encrypted backup as iOS 10 on does (Manifest.db in journal mode WAL) of the demo
# data with RECORDS more records of another domain, and `chatvane-cli import-backup` runs
# under /usr/bin/time -v. Target: peak resident memory at most the size of Manifest.db plus
# 64 MB. CLI=path compares another build's chatvane-cli on the same backup.
#
#   bash bench/backup/run_manifest_memory.sh      (CHATVANE_BUILD_DIR, RECORDS, CLI, BENCH_DIR)
set -euo pipefail

root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${CHATVANE_BUILD_DIR:-$root/build}"
bin="$build/bin"
records="${RECORDS:-300000}"
source "$root/bench/common.sh"
require_tools run_manifest_memory /usr/bin/time
build_missing run_manifest_memory chatvane-cli chatvane-fixtures
cli="${CLI:-$bin/chatvane-cli}"

work="${BENCH_DIR:-$(mktemp -d)}"
cleanup() { [ -n "${BENCH_DIR:-}" ] || rm -rf "$work"; }
trap cleanup EXIT
rm -rf "$work/backup" "$work/QQRecList"
"$bin/chatvane-fixtures" backup "$work/backup" --form db --password bench --rounds 1 --real \
  --filler "$records" > /dev/null
printf 'bench\n' > "$work/password"
settings="$work/VeskWX.Dat"
printf '[Global]\nRecD = %s/\n' "$work" > "$settings"
manifest_kb=$(( $(stat -c %s "$work/backup/Manifest.db") / 1024 ))

measure import "$cli" import-backup "$work/backup" m --overwrite --password-file "$work/password" \
  --settings "$settings"
target_kb=$(( manifest_kb + 64 * 1024 ))
echo "Manifest.db: $(( records + 200 )) records or so, ${manifest_kb} KB"
echo "encrypted import: peak ${import_kb} KB resident, ${import_wall} s ($cli)"
echo "target: at most ${target_kb} KB (Manifest.db + 64 MB)"
[ "$import_kb" -le "$target_kb" ] && echo "within target" || echo "ABOVE TARGET"
