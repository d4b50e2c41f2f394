#pragma once
// The statement texts behind the friend and group lists and the two message views. Every
// number written into a text here has passed sqlIntegerLiteral first; the callers check it.
// Table names come from the account state, whose friend tables passed friendTableName.
#include "store/Account.h"
#include "store/Search.h"

#include <QString>

namespace store {

// The FROM item a friend's messages are read from, named tb_message so every statement
// reads alike: tb_message itself in the single-table layout. In the per-friend layout, the
// friend's own table and the rows of tb_message it lacks (the same msgId and time count as
// one message), with uin, time, type, flag, content, msgId and picUrl; a picture's or voice
// clip's reference is taken from picUrl where content has none.
// With `located`, every statement here gains a "loc0" column that finds its row again at
// once (a rowid; PagedRows reads a view's rows by it).
QString friendMessageSource(const AccountState& account, const QString& qqLiteral, bool located = false);

// Start of every friend message statement, up to and including "from <source> where ".
QString friendMessageHead(const AccountState& account, const QString& qqLiteral, bool located = false);

// The whole conversation with one friend, oldest first (UniQ1).
QString friendMessageSql(const AccountState& account, const QString& qqLiteral, bool located = false);

// The search statements of serh. With a keyword: the friend's messages of kinds `strs` whose
// content contains the one bound value, as a LIKE pattern '%' || ? || '%'; without one: the
// whole conversation. Both in the order `ords`.
QString keywordSearchSql(const AccountState& account, MessageKinds strs, MessageOrder ords, const QString& qqLiteral,
                         bool located = false);
QString wholeConversationSql(const AccountState& account, MessageOrder ords, const QString& qqLiteral,
                             bool located = false);

// The friend's picture messages, oldest first (UniQPic1); in the per-friend layout with its
// short videos (181) and files (4), which the picture viewer steps through too.
QString pictureListSql(const AccountState& account, const QString& qqLiteral);

// The group list (UniQ4): every group of the group name table (tb_troop, or tb_troop_new)
// in generation 2, the groups with messages in generation 1.
QString groupListSql(int generation, const QString& troopTable = QStringLiteral("tb_troop"));

// What the message statement of a generation-2 group reads besides the group's own table.
struct GroupMessageSources {
    bool laterKinds = false;   // label the kinds later QQ versions added (file, video, location)
    bool memberNames = false;  // name a sender the row does not name from tb_TroopMem
    bool configNames = false;  // … then from groupcfg.tb_troopRemarkNew (strNick, else strRemark)
    bool picUrl = false;       // the table has picUrl: a picture's or video's reference taken from it
};

// The messages of one group, oldest first (UniQ5); generation 2 reads the group's own table.
// With `located`, each row also carries its locator loc0 (the paged views' fetch key).
QString groupMessageSql(int generation, const QString& groupCodeLiteral, const GroupMessageSources& sources = {},
                        bool located = false);

// groupMessageSql as the open account needs it: the later kinds in the per-friend layout, and
// in generation 2 the member names of tb_TroopMem and QQ_Group_CFG.db where a row has no
// nickName, and picUrl where the group's table has that column.
QString groupConversationSql(const AccountState& account, int generation, const QString& groupCodeLiteral,
                             bool located = false);

// The messages of discussion group `codeLiteral` (tb_discussGrp_<uin>: SendUin, MsgTime,
// MsgType, Msg, NickName, msgId, picUrl) in the columns of the group view, oldest first; a
// sender without a name in the row is named from tb_discussGrp_member. A number without a
// checked table gives an empty result.
QString discussionMessageSql(const AccountState& account, const QString& codeLiteral, bool located = false);

// "[讨论组] " followed by `name`: how a discussion group is named in the group list.
QString discussionLabel(const QString& name);

// The group list of the open account: groupListSql, and in generation 2 the discussion groups
// with a message table after the groups, a discuss0 column telling them apart (1).
QString groupListSql(const AccountState& account, int generation);

// The friend query of the contact list cache (UniQ2): uin and ltime0, newest first. In the
// per-friend layout one aggregate per table, and a system0 column that puts the system
// conversations after the friends.
QString friendListSql(const AccountState& account);

}  // namespace store
