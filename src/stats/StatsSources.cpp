/*
 * Decides which tables hold the messages a statistic covers and builds one union statement over
 * them. messageArms picks, for the scope and the account's layout, each source table ("arm")
 * together with its column expressions for time, type, the owner's own messages, sender, nick and
 * text; unionOf then selects the requested columns from every arm under the date range and joins
 * them with union all into one derived table "u". In the per-friend layout, friend messages come
 * from each friend's own table plus only those tb_message rows no own table repeats, so a message
 * is counted once. Conversation numbers enter statement text only after sqlIntegerLiteral has
 * accepted them.
 */
#include "stats/StatsSources.h"

#include "store/FriendTables.h"
#include "store/SearchSources.h"
#include "store/SqlValues.h"

#include <QVariant>

namespace stats {
namespace {

// Doubles any inner double quote and wraps the name in quotes, so the table name is read as one
// identifier.
QString quoted(const QString& table)
{
    QString q = table;
    q.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + q + QLatin1Char('"');
}

// SQLite table names match without regard to case, hence lower() on both sides; a failed query
// leaves rows empty and reads as "no such table".
bool tableExists(sqlite3* db, const QString& table)
{
    std::vector<QVariantList> rows;
    store::selectBound(db, QStringLiteral("select 1 from sqlite_master where type='table' and lower(name)=lower(?1)"),
                       {table}, &rows);
    return !rows.empty();
}

// A friend arm over a table with uin (or not), time, type, flag, content.
MessageArm friendArm(const QString& code, const QString& from, const QString& where)
{
    // A row counts as the owner's own when its flag is 0; friend tables carry no sender or nick,
    // so those columns are the literal null.
    return {0, code, from, where, QStringLiteral("time"), QStringLiteral("type"), QStringLiteral("(flag=0)"),
            QStringLiteral("null"), QStringLiteral("null"), QStringLiteral("content")};
}

// A group arm; the owner's own messages carry the account's number as sender.
MessageArm groupArm(int kind, const QString& code, const QString& from, const QString& where,
                    const QString& ownerLiteral, bool discussion)
{
    // Discussion tables spell their columns in a different case from group tables. With no owner
    // number, mine is the constant 0, so every message counts as received.
    const QString sender = discussion ? QStringLiteral("SendUin") : QStringLiteral("senduin");
    return {kind,
            code,
            from,
            where,
            QStringLiteral("MsgTime"),
            discussion ? QStringLiteral("MsgType") : QStringLiteral("sMsgType"),
            ownerLiteral.isEmpty() ? QStringLiteral("0") : QStringLiteral("(%1=%2)").arg(sender, ownerLiteral),
            sender,
            discussion ? QStringLiteral("NickName") : QStringLiteral("nickName"),
            discussion ? QStringLiteral("Msg") : QStringLiteral("strMsg")};
}

bool perFriend(const store::AccountState& account)
{
    return account.friendLayout == store::FriendLayout::PerFriendTables;
}

// One friend: its own table in the per-friend layout, and what tb_message holds of it that
// the own table does not (the same msgId and time count as one message).
void addFriend(std::vector<MessageArm>* arms, const store::AccountState& account, const QString& qq)
{
    // Outside the per-friend layout the lookup is skipped and the friend is read from tb_message
    // alone.
    const auto own = perFriend(account) ? account.friendTables.constFind(qq) : account.friendTables.constEnd();
    if (own == account.friendTables.constEnd()) {
        if (account.messageTable)
            arms->push_back(friendArm(qq, QStringLiteral("tb_message"), QStringLiteral("uin=") + qq));
        return;
    }
    arms->push_back(friendArm(qq, quoted(*own), QString()));
    // "is" treats two nulls as equal, so a tb_message row whose msgId or time is null still
    // matches its copy in the own table.
    if (account.messageTable)
        arms->push_back(friendArm(qq, QStringLiteral("tb_message m"),
                                  QStringLiteral("m.uin=%1 and not exists (select 1 from %2 c where c.msgId is m.msgId "
                                                 "and c.time is m.time)")
                                      .arg(qq, quoted(*own))));
}

void addGroups(std::vector<MessageArm>* arms, sqlite3* db, const store::AccountState& account, const QString& owner,
               const QString& onlyCode)
{
    // Any generation other than 2 keeps all groups in one tb_TroopMsg table: the GroupCode column
    // serves as the conversation code when every group is read, the single number otherwise.
    if (account.generation != 2) {
        if (!tableExists(db, QStringLiteral("tb_TroopMsg")))
            return;
        arms->push_back(groupArm(1, onlyCode.isEmpty() ? QStringLiteral("GroupCode") : onlyCode,
                                 QStringLiteral("tb_TroopMsg"),
                                 onlyCode.isEmpty() ? QString() : QStringLiteral("GroupCode=") + onlyCode, owner, false));
        return;
    }
    QStringList codes;
    if (onlyCode.isEmpty()) {
        std::vector<QVariantList> rows;
        // Generation 2 has one table per group, named after the code listed in the troop table;
        // codes sqlIntegerLiteral rejects are dropped and repeated codes kept once.
        store::selectBound(db, QStringLiteral("select groupcode from %1").arg(account.troopTable), {}, &rows);
        for (const QVariantList& r : rows) {
            QString code;
            if (store::sqlIntegerLiteral(r.value(0).toString(), &code) && !codes.contains(code))
                codes << code;
        }
    } else {
        codes << onlyCode;
    }
    for (const QString& code : codes) {
        const QString table = QStringLiteral("tb_TroopMsg_") + code;
        // A listed group without its own table adds no arm.
        if (tableExists(db, table))
            arms->push_back(groupArm(1, code, quoted(table), QString(), owner, false));
    }
}

}  // namespace

std::vector<MessageArm> messageArms(sqlite3* db, const store::AccountState& account, const StatsRequest& request)
{
    std::vector<MessageArm> arms;
    QString owner;
    store::sqlIntegerLiteral(account.account, &owner);
    if (request.scope != Scope::Account) {
        QString code;
        // A number that is not an integer literal gives no arms, so countMessages returns an empty
        // but successful result.
        if (!store::sqlIntegerLiteral(request.code, &code))
            return arms;
        if (request.scope == Scope::Friend) {
            addFriend(&arms, account, code);
        } else if (request.scope == Scope::Group) {
            addGroups(&arms, db, account, owner, code);
        } else {
            // A discussion group with no table of its own yields no arm.
            const auto table = account.discussionTables.constFind(code);
            if (table != account.discussionTables.constEnd())
                arms.push_back(groupArm(2, code, quoted(*table), QString(), owner, true));
        }
        return arms;
    }
    // Friends: in the per-friend layout each friend's own table, and of tb_message the rows
    // no own table holds; otherwise tb_message as it is.
    if (perFriend(account)) {
        for (auto it = account.friendTables.constBegin(); it != account.friendTables.constEnd(); ++it)
            arms.push_back(friendArm(it.key(), quoted(it.value()), QString()));
        if (account.messageTable) {
            QStringList held;
            for (auto it = account.friendTables.constBegin(); it != account.friendTables.constEnd(); ++it)
                held << QStringLiteral("select %1 as u,msgId as i,time as t from %2").arg(it.key(), quoted(it.value()));
            arms.push_back(friendArm(
                QStringLiteral("uin"), QStringLiteral("tb_message m"),
                held.isEmpty() ? QString()
                               : QStringLiteral("not exists (select 1 from (%1) h where h.u=m.uin and h.i is m.msgId "
                                                "and h.t is m.time)")
                                     .arg(store::unionAllOf(held))));
        }
    } else if (account.messageTable) {
        // The code is the uin column itself, so each row names its own conversation.
        arms.push_back(friendArm(QStringLiteral("uin"), QStringLiteral("tb_message"), QString()));
    }
    addGroups(&arms, db, account, owner, QString());
    for (auto it = account.discussionTables.constBegin(); it != account.discussionTables.constEnd(); ++it)
        arms.push_back(groupArm(2, it.key(), quoted(it.value()), QString(), owner, true));
    return arms;
}

// `columns` is a bit mask; every arm lists the chosen columns in the same fixed order and aliases,
// which union all needs to line them up. Time|Type on a plain friend arm gives "select time as
// t,type as ty from tb_message".
QString unionOf(const std::vector<MessageArm>& arms, unsigned columns, const StatsRequest& request, bool textOnly)
{
    const auto [from, to] = rangeBounds(request.range);
    QStringList selects;
    for (const MessageArm& a : arms) {
        QStringList cols;
        if (columns & ConvKind)
            cols << QString::number(a.kind) + QStringLiteral(" as k");
        if (columns & ConvCode)
            cols << a.code + QStringLiteral(" as code");
        if (columns & Time)
            cols << a.time + QStringLiteral(" as t");
        if (columns & Type)
            cols << a.type + QStringLiteral(" as ty");
        if (columns & Mine)
            cols << a.mine + QStringLiteral(" as mine");
        if (columns & Sender)
            cols << a.sender + QStringLiteral(" as sender");
        if (columns & Nick)
            cols << a.nick + QStringLiteral(" as nick");
        if (columns & Text)
            cols << a.text + QStringLiteral(" as txt");
        QStringList where;
        if (!a.where.isEmpty())
            where << QStringLiteral("(") + a.where + QStringLiteral(")");
        // The bounds are integers of ours (local midnights), not values from the records.
        if (!from.isNull())
            where << a.time + QStringLiteral(">=") + QString::number(from.toLongLong());
        // The upper bound is exclusive: rangeBounds gives the midnight after the last day, so a
        // range ending 2013-01-05 keeps times before 2013-01-06 00:00.
        if (!to.isNull())
            where << a.time + QStringLiteral("<") + QString::number(to.toLongLong());
        // Only type 0, the kind kindLabel calls "文字", counts as text.
        if (textOnly)
            where << a.type + QStringLiteral("=0");
        selects << QStringLiteral("select %1 from %2%3")
                       .arg(cols.join(QLatin1Char(',')), a.from,
                            where.isEmpty() ? QString() : QStringLiteral(" where ") + where.join(QStringLiteral(" and ")));
    }
    // The alias lets callers put the whole union directly after "from", as countMessages does.
    return QStringLiteral("(") + store::unionAllOf(selects) + QStringLiteral(") as u");
}

}  // namespace stats
