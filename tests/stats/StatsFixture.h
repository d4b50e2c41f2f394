#pragma once
// A small account whose figures are worked out by hand in the tests. Times are stored in UTC;
// the tests read them in Asia/Shanghai (UTC+8), so a message late on 31 January UTC falls on
// 1 February in local time.
//
// Friend 10001, local time (weekday):
//   1 2013-01-31 23:30 Thu  text  sent      "今天天气很好 /微笑"
//   2 2013-02-01 00:10 Fri  text  received  "天气 好 /微笑/微笑"   (2013-01-31 16:10 UTC)
//   3 2013-02-01 10:00 Fri  picture received
//   4 2013-02-02 09:00 Sat  voice sent
//     2013-02-03  no message
//   5 2013-02-04 20:00 Mon  text  sent      "天气"
//   6 2013-02-04 20:30 Mon  emoji received
//   7 2013-02-05 21:00 Tue  text  flag 2    "ok OK"
//     2013-02-06 … 2013-02-19  no message
//   8 2013-02-20 08:00 Wed  video call sent
// Friend 10002: 2012-06-01 12:00 sent "晚安", 2012-12-31 23:00 received.
// Group 555 (周末群): 2013-03-01 10:00 777 小王, 11:00 the owner 12345, 12:00 777 (picture,
// no name in the row), 2013-03-02 13:00 888 老李.
// Group 666 (no name): 2013-01-01 00:30 local, which is 2012 in UTC.
namespace statstest {

inline const char* const kAccountSql =
    "create table tb_message(uin integer, time integer, type integer, flag integer, content text, msgId integer, "
    "extra text);"
    "insert into tb_message values(10001, 1359646200, 0, 0, '今天天气很好 /微笑', 1, '');"
    "insert into tb_message values(10001, 1359648600, 0, 1, '天气 好 /微笑/微笑', 2, '');"
    "insert into tb_message values(10001, 1359684000, 1, 1, 'pic.png', 3, '');"
    "insert into tb_message values(10001, 1359766800, 3, 0, 'voice+', 4, '');"
    "insert into tb_message values(10001, 1359979200, 0, 0, '天气', 5, '');"
    "insert into tb_message values(10001, 1359981000, 47, 1, 'e', 6, '');"
    "insert into tb_message values(10001, 1360069200, 0, 2, 'ok OK', 7, '');"
    "insert into tb_message values(10001, 1361318400, 12, 0, 'abc', 8, '');"
    "insert into tb_message values(10002, 1338523200, 0, 0, '晚安', 9, '');"
    "insert into tb_message values(10002, 1356966000, 0, 1, 'x', 10, '');"
    "create table tb_troop(GroupCode integer, GroupName text);"
    "insert into tb_troop values(555, '周末群');"
    "create table tb_TroopMsg(GroupCode integer, MsgTime integer, sMsgType integer, strMsg text, senduin integer, "
    "nickName text, msgId integer);"
    "insert into tb_TroopMsg values(555, 1362103200, 0, '大家好', 777, '小王', 101);"
    "insert into tb_TroopMsg values(555, 1362106800, 0, '你好', 12345, '', 102);"
    "insert into tb_TroopMsg values(555, 1362110400, 1, 'p.png', 777, '', 103);"
    "insert into tb_TroopMsg values(555, 1362200400, 0, 'hello', 888, '老李', 104);"
    "insert into tb_TroopMsg values(666, 1356971400, 0, 'new year', 999, '', 105);";

}  // namespace statstest
