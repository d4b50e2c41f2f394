#!/usr/bin/env bash
# Conversation view benchmark: the main window, offscreen, reads an account whose busy friend
# has MESSAGES messages and shows that conversation, then goes to its end, its middle and a
# day in its middle; the same for a friend with SMALL messages. Prints each step's time to the
# painted screen, CPU until idle and resident memory (chatvane-bench-view), from the second
# run of each (the first builds the friend list cache, as a first read does).
#
#   bash bench/run_view.sh            (CHATVANE_BUILD_DIR, MESSAGES, SMALL, FRIENDS, BENCH_DIR)
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
. "$root/bench/common.sh"
build="${CHATVANE_BUILD_DIR:-$root/build}"
bin="$build/bin"
messages="${MESSAGES:-1000000}"
small="${SMALL:-100}"
friends="${FRIENDS:-50}"
fixtures="$bin/chatvane-fixtures"
bench="$bin/chatvane-bench-view"

build_missing run_view chatvane-fixtures chatvane-bench-view
open_work_dir

# The account and the busy friend of the scale data folder (tools/fixtures/ScaleData.h).
qq=123456789
friend=200000000
export QT_QPA_PLATFORM=offscreen

for n in "$small" "$messages"; do
  data="$work/data-$n"
  rm -rf "$data"
  "$fixtures" scale "$data" --messages "$n" --friends "$friends" > /dev/null
  settings="$work/settings-$n/VeskWX.Dat"
  mkdir -p "$(dirname "$settings")"
  printf '[Global]\nRecD=%s/docs/\n[Global_QQ]\nShowHelp=1\n[Online]\nServer3=http://127.0.0.1:9/\nServer4=http://127.0.0.1:9/\nServer5=http://127.0.0.1:9/\n' \
    "$work" > "$settings"
  "$bench" "$settings" "$data" "$qq" "$friend" > "$work/first-$n.txt"
  echo
  echo "busy friend with $n messages ($friends friends):"
  "$bench" "$settings" "$data" "$qq" "$friend"
done
echo
echo "targets: click busy friend paint_ms ≤ 100, cpu_ms ≤ 300, rss ≤ 120 MB; Ctrl+End, scroll bar, jump paint_ms ≤ 50"
