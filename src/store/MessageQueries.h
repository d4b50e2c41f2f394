#pragma once
// The statement texts behind the friend and group lists and the two message views. Every
// number written into a text here has passed sqlIntegerLiteral first; the callers check it.
#include "store/Search.h"

#include <QString>

namespace store {

// Start of every friend message statement, up to and including "from tb_message where ".
QString friendMessageHead();

// The whole conversation with one friend, oldest first (UniQ1).
QString friendMessageSql(const QString& qqLiteral);

// The search statements of serh. With a keyword: the friend's messages of kinds `strs` whose
// content contains the one bound value, as a LIKE pattern '%' || ? || '%'; without one: the
// whole conversation. Both in the order `ords`.
QString keywordSearchSql(MessageKinds strs, MessageOrder ords, const QString& qqLiteral);
QString wholeConversationSql(MessageOrder ords, const QString& qqLiteral);

// The friend's picture messages, oldest first (UniQPic1).
QString pictureListSql(const QString& qqLiteral);

// The group list (UniQ4): every group of tb_troop in generation 2, the groups with
// messages in generation 1.
QString groupListSql(int generation);

// The messages of one group, oldest first (UniQ5); generation 2 reads the group's own table.
QString groupMessageSql(int generation, const QString& groupCodeLiteral);

// The friend query of the contact list cache (UniQ2).
QString friendListSql();

}  // namespace store
