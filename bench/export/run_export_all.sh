#!/usr/bin/env bash
# Whole-account export benchmark: a generation-1 account with MESSAGES messages spread
# evenly over CONVERSATIONS conversations (half friends, half groups), built with the
# sqlite3 shell. Exports it whole with chatvane-cli export-all (pictures and voice off) as
# HTML and as JSON, and sets each next to the sqlite3 shell running the same conversation
# statements (one per conversation, in one process) with -html and -json into a file,
# measured in the same run. Prints both times, the ratios (target ≤ 1.5) and the peak
# memory of each export (target ≤ 300 MB).
#
#   bash bench/export/run_export_all.sh   (CHATVANE_BUILD_DIR, MESSAGES, CONVERSATIONS, RUNS, BENCH_DIR)
set -euo pipefail

root="$(cd "$(dirname "$0")/../.." && pwd)"
. "$root/bench/common.sh"
build="${CHATVANE_BUILD_DIR:-$root/build}"
bin="$build/bin"
messages="${MESSAGES:-1000000}"
conversations="${CONVERSATIONS:-200}"
runs="${RUNS:-1}"
bench="$bin/chatvane-bench"
cli="$bin/chatvane-cli"

require_tools run_export_all /usr/bin/time sqlite3
build_missing run_export_all chatvane-bench chatvane-cli chatvane-service

open_work_dir

qq=123456789
friends=$((conversations / 2))
groups=$((conversations - friends))
per=$((messages / conversations))
data="$work/data"
db="$data/contents/$qq/QQ.db"
rm -rf "$data"
mkdir -p "$data/$qq" "$data/contents/$qq"
# Texts of mixed length with an emoticon name in every fifth; times a minute apart.
sqlite3 "$db" <<SQL
create table tb_message(uin INTEGER, time INTEGER, type INTEGER, flag INTEGER, content TEXT, msgId INTEGER,
  read INTEGER DEFAULT 1, msgSeq INTEGER);
create table tb_TroopMsg(GroupCode INTEGER, MsgTime INTEGER, sMsgType INTEGER, strMsg TEXT, senduin INTEGER,
  nickName TEXT, msgId INTEGER, msgSeq INTEGER, read INTEGER DEFAULT 1);
create table tb_troop(GroupCode INTEGER, GroupName TEXT, memberNum INTEGER, groupOwner INTEGER);
with recursive n(i) as (select 0 union all select i + 1 from n where i < $friends * $per - 1)
insert into tb_message(uin,time,type,flag,content,msgId,msgSeq)
  select 200000000 + i % $friends, 1356998400 + (i / $friends) * 60, 0, i % 2,
         '第' || i || '条消息，今天一起吃饭吗' || substr('？好的，晚上七点见。/微笑', 1, 1 + i % 14), i, i from n;
with recursive n(i) as (select 0 union all select i + 1 from n where i < $groups * $per - 1)
insert into tb_TroopMsg(GroupCode,MsgTime,sMsgType,strMsg,senduin,nickName,msgId,msgSeq)
  select 300000000 + i % $groups, 1356998400 + (i / $groups) * 60, 0,
         '群消息' || i || substr('，周末去打球吗？/OK', 1, 1 + i % 11), 100000 + i % 50, '成员' || (i % 50), i, i from n;
with recursive n(i) as (select 0 union all select i + 1 from n where i < $groups - 1)
insert into tb_troop select 300000000 + i, '测试群' || i, 50, 100000 from n;
SQL
echo "data folder: $friends friends and $groups groups, $per messages each, $(du -sh "$db" | cut -f1)"

start_service "$work/service.log" "$work/VeskWX.Dat" run_export_all

# The conversation statements exactly as the export runs them, one after the other.
: > "$work/all.sql"
for ((f = 0; f < friends; f++)); do "$bench" sql conversation $((200000000 + f)) >> "$work/all.sql"; done
for ((g = 0; g < groups; g++)); do "$bench" sql group1 $((300000000 + g)) >> "$work/all.sql"; done


for form in html json; do
  reference="sqlite3 -readonly -$form $(q "$db") < $(q "$work/all.sql") > $(q "$work/reference.$form")"
  ours="CommonProgramFiles=$(q "$bin/support") $(q "$cli") export-all $(q "$data") $qq --out $(q "$work/out") \
--format $form --page-size 10000 --no-pictures --no-voice --settings $(q "$work/VeskWX.Dat")"
  rw="" rc="" ow="" oc="" okb=""
  for ((i = 0; i < runs; i++)); do
    measure ref bash -c "$reference"
    rm -rf "$work/out"
    measure our bash -c "$ours"
    rw=$(min "$rw" "$ref_wall"); rc=$(min "$rc" "$ref_cpu")
    ow=$(min "$ow" "$our_wall"); oc=$(min "$oc" "$our_cpu"); okb=$(max "$okb" "$our_kb")
  done
  files=$(find "$work/out" -name "*.$form" ! -name chatvane-export.json | wc -l)
  echo
  echo "$form: export wrote $files files, $(du -sh "$work/out" | cut -f1); sqlite3 -$form: $(du -sh "$work/reference.$form" | cut -f1)"
  awk -v f="$form" -v rw="$rw" -v rc="$rc" -v ow="$ow" -v oc="$oc" -v n="$messages" -v kb="$okb" 'BEGIN {
    printf "%-34s %10s %10s\n", "", "wall s", "cpu s"
    printf "%-34s %10.2f %10.2f\n", "sqlite3 -readonly -" f " > file", rw, rc
    printf "%-34s %10.2f %10.2f\n", "chatvane-cli export-all --format " f, ow, oc
    printf "%-34s %10.2f %10.2f   (target ≤ 1.5)\n", "ratio", ow / rw, oc / rc
    printf "peak memory of the export: %.0f MB (target ≤ 300)\n", kb / 1024 }'
done
