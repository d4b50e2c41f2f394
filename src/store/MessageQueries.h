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
QString friendMessageSource(const AccountState& account, const QString& qqLiteral);

// Start of every friend message statement, up to and including "from <source> where ".
QString friendMessageHead(const AccountState& account, const QString& qqLiteral);

// The whole conversation with one friend, oldest first (UniQ1).
QString friendMessageSql(const AccountState& account, const QString& qqLiteral);

// The search statements of serh. With a keyword: the friend's messages of kinds `strs` whose
// content contains the one bound value, as a LIKE pattern '%' || ? || '%'; without one: the
// whole conversation. Both in the order `ords`.
QString keywordSearchSql(const AccountState& account, MessageKinds strs, MessageOrder ords, const QString& qqLiteral);
QString wholeConversationSql(const AccountState& account, MessageOrder ords, const QString& qqLiteral);

// The friend's picture messages, oldest first (UniQPic1).
QString pictureListSql(const AccountState& account, const QString& qqLiteral);

// The group list (UniQ4): every group of the group name table (tb_troop, or tb_troop_new)
// in generation 2, the groups with messages in generation 1.
QString groupListSql(int generation, const QString& troopTable = QStringLiteral("tb_troop"));

// The messages of one group, oldest first (UniQ5); generation 2 reads the group's own table.
// `laterKinds` labels the kinds later QQ versions added (file, video, location).
QString groupMessageSql(int generation, const QString& groupCodeLiteral, bool laterKinds = false);

// The friend query of the contact list cache (UniQ2): uin and ltime0, newest first. In the
// per-friend layout one aggregate per table, and a system0 column that puts the system
// conversations after the friends.
QString friendListSql(const AccountState& account);

}  // namespace store
