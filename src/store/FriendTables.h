#pragma once
// Later QQ versions keep each friend's conversation in a table of its own, tb_c2cMsg_<uin>,
// listed in tb_c2cTables, and group names in tb_troop_new. This finds the layout of an open
// account database from the tables it holds (never from a marker file), and checks every
// friend table name before it can reach the text of a statement.
#include "store/Account.h"

#include <QString>

struct sqlite3;

namespace store {

// True when `name` is tb_c2cMsg_ followed by 1 to 18 ASCII digits and nothing else (the
// prefix matched without regard to case, as the engine matches table names). On success
// *uinLiteral receives the friend's number in canonical decimal form.
bool friendTableName(const QString& name, QString* uinLiteral);
// The same check for a discussion group's message table, tb_discussGrp_<digits>.
bool discussionTableName(const QString& name, QString* uinLiteral);

// Sets the layout fields of `state` from the tables of `db`: the friend tables named in
// tb_c2cTables or sqlite_master that pass friendTableName and exist; the per-friend layout
// when there is any such table or a tb_c2cTables (groups then live in tables of their own,
// so generation becomes 2); whether tb_message exists; tb_troop, or tb_troop_new where only
// that exists; the discussion group tables that pass discussionTableName, tb_discussGrp_list
// and tb_discussGrp_member. Names that fail the check are left out and never reach a statement.
void detectLayout(sqlite3* db, AccountState* state);

// An SQL condition true when the integer expression `uinExpr` (our own text, never from
// the records) is a system conversation rather than a friend: 10000 (the system's own) or a
// number below it, which no QQ account has, or a service number known to write its own table.
QString systemConversationCondition(const QString& uinExpr);

// The selects joined by "union all", nested in groups so that no compound statement has
// more terms than the engine allows (500): an account may have thousands of friend tables.
QString unionAllOf(const QStringList& selects);

// The label that stands for a system conversation's name in the friend list.
QString systemConversationLabel();  // "系统消息"

}  // namespace store
