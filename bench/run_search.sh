#!/usr/bin/env bash
# Search-all benchmarks: writes an account of 1,000,000 text messages over 200 conversations
# (150 friends, 50 groups, generation 1) with the sqlite3 shell, then prints, measured in
# the same run:
#   - building the full-text index (chatvane-bench-search build) next to the sqlite3 shell
#     reading the same messages into an FTS5 trigram table of its own (target ≤ 3 ×);
#   - the whole `chatvane-cli search-all` command for a three-character keyword, start to
#     exit, next to the sqlite3 shell running the same LIKE scan (target ≤ 1/3);
#   - the index query in-process, as the window runs it (target ≤ 1/20 of the shell scan);
#   - the index size on disk.
#
#   bash bench/run_search.sh     (CHATVANE_BUILD_DIR, MESSAGES, RUNS, KEYWORD, BENCH_DIR)
#
# Whole processes are timed by /usr/bin/time; each pair runs RUNS times, alternating, and the
# best of each side counts.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
. "$root/bench/common.sh"
build="${CHATVANE_BUILD_DIR:-$root/build}"
bin="$build/bin"
messages="${MESSAGES:-1000000}"
runs="${RUNS:-3}"
keyword="${KEYWORD:-周年纪}"
cli="$bin/chatvane-cli"
bench="$bin/chatvane-bench-search"

require_tools run_search /usr/bin/time sqlite3
build_missing run_search chatvane-cli chatvane-bench-search

open_work_dir
qq=123456789
data="$work/data"
db="$data/contents/$qq/QQ.db"
export XDG_CACHE_HOME="$work/cache"
rm -rf "$data" "$XDG_CACHE_HOME"
mkdir -p "$data/$qq" "$data/contents/$qq"

# Messages: three or four words of a mixed Chinese/Latin vocabulary (each word in about one
# message of ten), and in one message of 997 the phrase the default keyword is taken from;
# one in four goes to a group. Times advance by 30 seconds. Friends 100001.., groups 900001...
sqlite3 "$db" > /dev/null <<SQL
pragma journal_mode=off;
pragma synchronous=off;
create table tb_message(uin integer, time integer, type integer, flag integer, content text, msgId integer);
create table tb_TroopMsg(GroupCode integer, MsgTime integer, sMsgType integer, strMsg text, senduin integer, nickName text, msgId integer);
create table tb_troop(GroupCode integer, GroupName text);
create table words(id integer primary key, w text);
insert into words(w) values ('你好'),('晚安'),('吃饭了吗'),('周末见'),('明天'),('开会'),('OK'),('好的'),('哈哈'),
  ('照片发你了'),('weekend'),('在吗'),('下班了'),('路上小心'),('生日快乐'),('/微笑'),('thanks'),('没问题'),
  ('电影'),('火锅'),('project'),('deadline'),('早上好'),('辛苦了'),('到家了'),('嗯嗯'),('等我一下'),('快递到了'),
  ('happy'),('周一'),('妈妈'),('考试'),('加油'),('睡了'),('咖啡'),('地铁'),('下雨了'),('带伞'),('会议室'),('报告');
create temp table gen as
with recursive n(i) as (select 1 union all select i + 1 from n where i < $messages)
select i, (select w from words where id = 1 + (i * 7) % 40) || ' ' || (select w from words where id = 1 + (i * 13 + i / 40) % 40)
       || ' ' || (select w from words where id = 1 + (i * 31 + i / 1600) % 40)
       || case when i % 3 = 0 then ' ' || (select w from words where id = 1 + (i * 17 + i / 64000) % 40) else '' end
       || case when i % 997 = 0 then ' 结婚周年纪念' else '' end as text
from n;
insert into tb_message select 100001 + (i % 150), 1300000000 + i * 30, 0, i % 2, text, i from gen where i % 4 <> 0;
insert into tb_TroopMsg select 900001 + (i % 50), 1300000000 + i * 30, 0, text, 20000 + i % 97, '群友' || (i % 97), i from gen where i % 4 = 0;
insert into tb_troop select 900001 + i, '群' || i from (with recursive n(i) as (select 0 union all select i + 1 from n where i < 49) select i from n);
drop table words;
SQL
echo "data folder: $data ($(sqlite3 "$db" 'select (select count(*) from tb_message) + (select count(*) from tb_TroopMsg)') text messages, 150 friends, 50 groups)"


printf '\n%-52s %18s %18s %8s %8s %7s\n' "operation" "sqlite3 wall/cpu s" "Chatvane wall/cpu s" "wall ×" "cpu ×" "target"
compare() {
  local label="$1" target="$2" reference="$3" ours="$4"
  local rw="" rc="" ow="" oc="" i
  for ((i = 0; i < runs; i++)); do
    measure ref bash -c "$reference"
    measure our bash -c "$ours"
    rw=$(min "$rw" "$ref_wall"); rc=$(min "$rc" "$ref_cpu")
    ow=$(min "$ow" "$our_wall"); oc=$(min "$oc" "$our_cpu")
  done
  printf -v "last_ref" '%s' "$rw"
  awk -v l="$label" -v rw="$rw" -v rc="$rc" -v ow="$ow" -v oc="$oc" -v t="$target" 'BEGIN {
    printf "%-52s %8.3f / %-7.3f %8.3f / %-7.3f %8.3f %8.3f %7s\n", l, rw, rc, ow, oc, ow / rw, oc / rc, "≤ " t }'
}

# The shell's own FTS5 trigram table of the same messages, in a fresh file each run.
cat > "$work/ref_fts.sql" <<SQL
pragma journal_mode=off;
pragma synchronous=off;
attach '${db//\'/\'\'}' as src;
begin;
create virtual table t using fts5(content, tokenize='trigram');
insert into t select content from src.tb_message where type=0;
insert into t select strMsg from src.tb_TroopMsg where sMsgType=0;
commit;
SQL
ref_fts="rm -f $(q "$work/ref.db") && sqlite3 $(q "$work/ref.db") < $(q "$work/ref_fts.sql")"
compare "index build ($messages messages)" 3 "$ref_fts" "$(q "$bench") build $(q "$data") $qq"

# The LIKE scan over the same messages, keyword bound as in Chatvane.
scan_sql="$work/scan.sql"
{
  printf ".parameter set ?1 '%s'\n" "${keyword//\'/\'\'}"
  echo "select uin, time, content from tb_message where type=0 and content like '%'||?1||'%'"
  echo " union all select GroupCode, MsgTime, strMsg from tb_TroopMsg where sMsgType=0 and strMsg like '%'||?1||'%' order by 2;"
} > "$scan_sql"
compare "search-all \"$keyword\", whole command" 0.333 \
  "sqlite3 -readonly $(q "$db") < $(q "$scan_sql")" \
  "$(q "$cli") search-all $(q "$data") $qq --keyword $(q "$keyword")"
scan_wall="$last_ref"

query=$("$bench" query "$data" "$qq" "$keyword" 10)
echo "$query"
awk -v line="$query" -v scan="$scan_wall" 'BEGIN {
  match(line, /ms=[0-9.]+/); ms = substr(line, RSTART + 3, RLENGTH - 3);
  printf "%-52s %8.3f s (shell scan) %8.4f s (index query) ratio %.4f  target ≤ 0.05\n", "index query in-process", scan, ms / 1000, (ms / 1000) / scan }'
hits=$("$cli" search-all "$data" "$qq" --keyword "$keyword" | wc -l)
scan_hits=$("$cli" search-all "$data" "$qq" --keyword "$keyword" --scan | wc -l)
echo "hits: $hits (index) / $scan_hits (scan)"
echo "index size on disk: $(du -b "$XDG_CACHE_HOME"/chatvane/search-index/*.db | awk '{ printf "%.1f MB", $1 / 1048576 }'); database: $(du -b "$db" | awk '{ printf "%.1f MB", $1 / 1048576 }')"
