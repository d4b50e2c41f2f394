#pragma once
// Small data folders for the window tests: one generation-1 and one generation-2 account
// side by side, with the kinds, directions and groups the views must show.
#include "fixtures/Description.h"

namespace browsetest {

inline const char* const kGen1 = "10001";
inline const char* const kGen2 = "10002";

// Generation 1 (binary friend list, so the names come through the converter):
//   20002 李四, the newest chat: a video call "abc" from the friend, a kind-5 "xyz" with flag 2;
//   20001 张三: text "你好" (mine), picture (theirs), voice (mine);
//   groups 300001 同学群 (newest activity) and 300002 with no tb_troop row.
// Generation 2: groups 400001 周末群 with messages and 400002 空群 with no table.
fixtures::DataFolder twoAccounts();

}  // namespace browsetest
