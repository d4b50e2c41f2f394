/*
 * Inspects the schema of an open account database to fill the layout fields of AccountState, and
 * builds SQL fragments used when querying conversations. Table names come from sqlite_master, and
 * from tb_c2cTables when present. A numbered message table is accepted only after
 * numberedTableName checks its prefix and digits and sqlIntegerLiteral turns the digits into a
 * number literal. unionAllOf nests long select lists so that statements over many friend tables
 * stay within the engine's limit on compound terms.
 */
#include "store/FriendTables.h"

#include "store/SearchSources.h"
#include "store/SqlValues.h"

#include <QSet>

namespace store {
namespace {

const QLatin1String kFriendTablePrefix("tb_c2cMsg_");
const QLatin1String kDiscussionTablePrefix("tb_discussGrp_");
const QLatin1String kGroupTablePrefix("tb_TroopMsg_");

bool numberedTableName(const QString& name, QLatin1String prefix, QString* uinLiteral)
{
    // The prefix is matched without regard to case, as SQLite matches table names, so
    // tb_C2CMSG_123 is accepted too.
    if (!name.startsWith(prefix, Qt::CaseInsensitive))
        return false;
    const QString digits = name.mid(prefix.size());
    // Eighteen digits always fit a signed 64-bit integer, whose largest value has nineteen.
    if (digits.isEmpty() || digits.size() > 18)
        return false;
    for (const QChar c : digits)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    // Only the literal from sqlIntegerLiteral leaves here, never the raw digits of the name; the
    // check fails when sqlIntegerLiteral refuses them.
    return sqlIntegerLiteral(digits, uinLiteral);
}

// Service accounts that keep conversations of their own: QQ Wallet, QQ Mail, QQ red
// packets, and one more that readers of these databases leave out of the friends.
const char* const kServiceNumbers = "2711679534,2010741172,1344242394,2909288299";

}  // namespace

bool friendTableName(const QString& name, QString* uinLiteral)
{
    return numberedTableName(name, kFriendTablePrefix, uinLiteral);
}

bool discussionTableName(const QString& name, QString* uinLiteral)
{
    return numberedTableName(name, kDiscussionTablePrefix, uinLiteral);
}

void detectLayout(sqlite3* db, AccountState* state)
{
    // Every field is reset before anything is read, so a null or unreadable database leaves the
    // single-table defaults rather than an earlier account's layout.
    state->friendLayout = FriendLayout::SingleTable;
    state->friendTables.clear();
    state->messageTable = true;
    state->messageTablePicUrl = false;
    state->troopTable = QStringLiteral("tb_troop");
    state->troopMemberTable = false;
    state->discussionTables.clear();
    state->discussionList = false;
    state->discussionMembers = false;
    state->groupTables.clear();
    if (!db)
        return;
    std::vector<QVariantList> rows;
    if (!selectBound(db, QStringLiteral("select name from main.sqlite_master where type='table'"), {}, &rows))
        return;  // not a database we can read: the queries report it as before
    QSet<QString> present;  // lower case, as the engine compares names
    QStringList names;
    for (const QVariantList& r : rows) {
        names << r.value(0).toString();
        present.insert(r.value(0).toString().toLower());
    }
    QStringList listed;
    if (present.contains(QStringLiteral("tb_c2ctables"))) {
        std::vector<QVariantList> tables;
        // A failed read of tb_c2cTables just leaves the list empty; the schema names still follow.
        selectBound(db, QStringLiteral("select uin from tb_c2cTables"), {}, &tables);
        for (const QVariantList& t : tables)
            listed << t.value(0).toString();
    }
    // Listed names first, then the tables the schema has; a name is used only after the
    // check and only when a table of that name exists.
    for (const QString& name : listed + names) {
        QString uin;
        // The lower-cased name is looked up in the lower-cased schema set, so a listed name in
        // another case still finds its table. A number already seen keeps its first name.
        if (!friendTableName(name, &uin) || !present.contains(name.toLower()) || state->friendTables.contains(uin))
            continue;
        state->friendTables.insert(uin, name);
    }
    // An empty tb_c2cTables still selects the per-friend layout. generation is set only here and
    // otherwise keeps its earlier value.
    if (!state->friendTables.isEmpty() || present.contains(QStringLiteral("tb_c2ctables"))) {
        state->friendLayout = FriendLayout::PerFriendTables;
        state->generation = 2;
    }
    state->messageTable = present.contains(QStringLiteral("tb_message"));
    std::vector<QVariantList> picUrl;
    state->messageTablePicUrl =
        state->messageTable
        && selectBound(db, QStringLiteral("select 1 from pragma_table_info('tb_message') where lower(name)='picurl'"), {},
                       &picUrl)
        && !picUrl.empty();
    state->troopMemberTable = present.contains(QStringLiteral("tb_troopmem"));
    // Discussion tables come only from the schema, and the first name for each number wins.
    for (const QString& name : names) {
        QString uin;
        if (discussionTableName(name, &uin) && !state->discussionTables.contains(uin))
            state->discussionTables.insert(uin, name);
    }
    state->discussionList = present.contains(QStringLiteral("tb_discussgrp_list"));
    state->discussionMembers = present.contains(QStringLiteral("tb_discussgrp_member"));
    // Each group table once, with whether it keeps picture references in picUrl.
    std::vector<QVariantList> withPicUrl;
    // LIKE with escaped underscores matches the literal prefix, and SQLite's LIKE ignores ASCII
    // case as numberedTableName does. A failed query leaves every group table marked without
    // picUrl.
    selectBound(db,
                QStringLiteral("select m.name from main.sqlite_master m join pragma_table_info(m.name) p "
                               "where m.type='table' and m.name like 'tb\\_TroopMsg\\_%' escape '\\' and lower(p.name)='picurl'"),
                {}, &withPicUrl);
    QSet<QString> picUrlTables;
    for (const QVariantList& r : withPicUrl)
        picUrlTables.insert(r.value(0).toString());
    for (const QString& name : names) {
        QString code;
        // The value stored for each group code is whether that exact schema name had a picUrl
        // column; the first name for a code wins.
        if (numberedTableName(name, kGroupTablePrefix, &code) && !state->groupTables.contains(code))
            state->groupTables.insert(code, picUrlTables.contains(name));
    }
    // tb_troop_new is used only when tb_troop is absent, so a database holding both keeps
    // tb_troop.
    if (!present.contains(QStringLiteral("tb_troop")) && present.contains(QStringLiteral("tb_troop_new")))
        state->troopTable = QStringLiteral("tb_troop_new");
}

QString systemConversationCondition(const QString& uinExpr)
{
    // The same expression fills both %1 places, so "uin" gives (uin<=10000 or uin in (...)).
    return QStringLiteral("(%1<=10000 or %1 in (%2))").arg(uinExpr, QLatin1String(kServiceNumbers));
}

QString unionAllOf(const QStringList& selects)
{
    // 400 stays below the engine's default limit of 500 terms per compound select.
    constexpr int kTerms = 400;
    if (selects.size() <= kTerms)
        return selects.join(QStringLiteral(" union all "));
    QStringList groups;
    // For 1000 selects this makes three groups of 400, 400 and 200, each wrapped as a subquery,
    // and the recursion joins those three. Beyond 160000 selects the groups nest one level deeper.
    for (int i = 0; i < selects.size(); i += kTerms)
        groups << QStringLiteral("select * from (%1)").arg(unionAllOf(selects.mid(i, kTerms)));
    return unionAllOf(groups);
}

QString systemConversationLabel() { return QStringLiteral("系统消息"); }

}  // namespace store
