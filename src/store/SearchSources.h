#pragma once
// The message tables that hold an account's text messages, as one row form shared by the
// scan and the full-text index: convKind, convCode, time, flag, senduin, nickName, content,
// msgId, src (the row's rowid in its table).
#include "store/Account.h"

#include <QString>
#include <QVariant>
#include <QVariantList>

#include <vector>

struct sqlite3;

namespace store {

struct SearchSource {
    int kind = 0;    // kFriendConversation, kGroupConversation or kDiscussionConversation
    QString table;   // tb_message, a checked tb_c2cMsg_<digits>, tb_TroopMsg or tb_TroopMsg_<code> (code
                     // checked as an integer)
    QString select;  // "select <the row form> from <schema>.<table> where <kind column>=0"
};

// The sources of the database attached as `schema` ("main" or a name of ours), for the
// layout `account` found: friends' tb_message (in the per-friend layout each friend's own
// table first, and of tb_message only the rows no friend table holds with the same msgId and
// time), then tb_TroopMsg (generation 1) or the own table of each group of the group name
// table (generation 2), then each discussion group's table. Tables or columns a copy lacks
// are left out or read as null.
std::vector<SearchSource> searchSources(sqlite3* db, const QString& schema, const AccountState& account);

// The row form's column list, in order.
QString searchRowColumns();  // "convKind,convCode,time,flag,senduin,nickName,content,msgId,src"

// Runs one statement with bound values; false with the engine's text in *error.
bool execBound(sqlite3* db, const QString& sql, const QVariantList& bound = {}, QString* error = nullptr);
// The rows of a statement with bound values (each row's values in column order).
bool selectBound(sqlite3* db, const QString& sql, const QVariantList& bound, std::vector<QVariantList>* rows,
                 QString* error = nullptr);

}  // namespace store
