#pragma once
// The message tables one statistics request reads, each as a select of the same columns, so
// every figure is one statement over their union.
#include "stats/Stats.h"

#include <QString>
#include <QStringList>

struct sqlite3;

namespace stats {

// The columns an arm can give, named as the figures' statements read them.
enum Column : unsigned {
    ConvKind = 1u << 0,  // k: 0 friend, 1 group, 2 discussion group
    ConvCode = 1u << 1,  // code: the conversation's number
    Time = 1u << 2,      // t: Unix seconds
    Type = 1u << 3,      // ty: the stored kind
    Mine = 1u << 4,      // mine: 1 when the account owner sent it
    Sender = 1u << 5,    // sender: a group member's number
    Nick = 1u << 6,      // nick: the name the row carries for its sender
    Text = 1u << 7,      // txt: content or strMsg
};

struct MessageArm {
    int kind = 0;
    QString code;   // the conversation's number as an SQL expression (a checked literal or a column)
    QString from;   // the FROM item (our own table names, checked)
    QString where;  // the arm's own condition, or empty
    QString time, type, mine, sender, nick, text;  // column expressions
};

// The arms of `request` for the layout `account` found; empty when the conversation has no
// table. Tables the copy lacks are left out.
std::vector<MessageArm> messageArms(sqlite3* db, const store::AccountState& account, const StatsRequest& request);

// The union of the arms with `columns`, each arm limited to the request's days and, with
// `textOnly`, to text messages: a FROM item named u.
QString unionOf(const std::vector<MessageArm>& arms, unsigned columns, const StatsRequest& request,
                bool textOnly = false);

}  // namespace stats
