/*
 * Turns each message table of an account's database, attached under `schema`, into a select that
 * yields the search row form (searchRowColumns), and runs bound SQL statements, collecting their
 * rows as QVariant lists. searchSources lists the per-friend tables, then tb_message without the
 * rows those tables already hold, then group tables: the single tb_TroopMsg outside generation 2,
 * or one table per group code of the troop table in generation 2, followed by discussion tables.
 * rowFormSelect reads a table's columns first, so missing columns become null and tables without
 * type or content are skipped. Each selectBound call prepares, binds, steps and finalizes one
 * statement.
 */
#include "store/SearchSources.h"

#include "store/FriendTables.h"
#include "store/SearchAll.h"
#include "store/SqlValues.h"

#include <sqlite3.h>

namespace store {
namespace {

// Binds by position from 1: invalid or null values as NULL, Int and LongLong as 64-bit integers,
// anything else as its UTF-8 text, which SQLITE_TRANSIENT makes SQLite copy before `t` goes. Stops
// at the first failing bind.
bool bindAll(sqlite3_stmt* stmt, const QVariantList& bound)
{
    for (int i = 0; i < bound.size(); ++i) {
        const QVariant& v = bound[i];
        int rc;
        if (!v.isValid() || v.isNull()) {
            rc = sqlite3_bind_null(stmt, i + 1);
        } else if (v.typeId() == QMetaType::LongLong || v.typeId() == QMetaType::Int) {
            rc = sqlite3_bind_int64(stmt, i + 1, v.toLongLong());
        } else {
            const QByteArray t = v.toString().toUtf8();
            rc = sqlite3_bind_text(stmt, i + 1, t.constData(), t.size(), SQLITE_TRANSIENT);
        }
        if (rc != SQLITE_OK)
            return false;
    }
    return true;
}

// Integers come back as qint64, floats as double, NULL as an invalid QVariant; text and blobs
// alike are read as UTF-8 text of their byte length.
QVariant columnValue(sqlite3_stmt* stmt, int c)
{
    switch (sqlite3_column_type(stmt, c)) {
    case SQLITE_INTEGER:
        return QVariant(qint64(sqlite3_column_int64(stmt, c)));
    case SQLITE_FLOAT:
        return QVariant(sqlite3_column_double(stmt, c));
    case SQLITE_NULL:
        return QVariant();
    default:
        return QVariant(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, c)),
                                          sqlite3_column_bytes(stmt, c)));
    }
}

// Column names of `schema`.`table`, lower-cased; empty when the table does not exist.
QStringList tableColumns(sqlite3* db, const QString& schema, const QString& table)
{
    std::vector<QVariantList> rows;
    selectBound(db, QStringLiteral("select lower(name) from pragma_table_info(?1, ?2)"), {table, schema}, &rows);
    QStringList names;
    for (const QVariantList& r : rows)
        names << r.value(0).toString();
    return names;
}

// The select of one table in the row form, or empty when the table lacks what it needs.
// `code` is the conversation's number where the table is named after it; `also` a further
// condition of ours.
QString rowFormSelect(sqlite3* db, const QString& schema, const QString& table, int kind, const QString& code = {},
                      const QString& also = {})
{
    const QStringList have = tableColumns(db, schema, table);
    // Gives the name as written when the table has it in any letter case, else the literal null,
    // so the select still yields every column.
    auto col = [&have](const char* name) {
        const QString n = QString::fromLatin1(name);
        return have.contains(n.toLower()) ? n : QStringLiteral("null");
    };
    QString codeColumn, timeColumn, typeColumn, contentColumn;
    QString flag = QStringLiteral("null"), sender = QStringLiteral("null"), nick = QStringLiteral("null");
    // Friend rows keep their sender only in flag; discussion rows have no code column, so their
    // code must come from `code`.
    if (kind == kFriendConversation) {
        codeColumn = col("uin");
        timeColumn = col("time");
        typeColumn = col("type");
        contentColumn = col("content");
        flag = col("flag");
    } else if (kind == kDiscussionConversation) {
        timeColumn = col("MsgTime");
        typeColumn = col("MsgType");
        contentColumn = col("Msg");
        sender = col("SendUin");
        nick = col("NickName");
    } else {
        codeColumn = col("GroupCode");
        timeColumn = col("MsgTime");
        typeColumn = col("sMsgType");
        contentColumn = col("strMsg");
        sender = col("senduin");
        nick = col("nickName");
    }
    // Without a type or content column the rows cannot be narrowed to type 0, so the table gives
    // no source.
    if (typeColumn == QLatin1String("null") || contentColumn == QLatin1String("null"))
        return QString();
    // A generation-2 group is the one its table is named after, as in the group list.
    if (kind == kGroupConversation && table.startsWith(QLatin1String("tb_TroopMsg_")))
        codeColumn = table.mid(int(qstrlen("tb_TroopMsg_")));
    // A given code, the key of friendTables or discussionTables, replaces any column and enters
    // the SQL text as it stands.
    if (!code.isEmpty())
        codeColumn = code;
    if (codeColumn == QLatin1String("null"))
        return QString();
    // Example: group table tb_TroopMsg with GroupCode, MsgTime, sMsgType and strMsg but no
    // senduin, nickName or msgId gives "select 1 as convKind,GroupCode as convCode,MsgTime as
    // time,null as flag,null as senduin,null as nickName,strMsg as content,null as msgId,rowid as
    // src from src.tb_TroopMsg where sMsgType=0"; `also` follows "=0" directly, so it begins with
    // " and".
    return QStringLiteral("select %1 as convKind,%2 as convCode,%3 as time,%4 as flag,%5 as senduin,%6 as nickName,"
                          "%7 as content,%8 as msgId,rowid as src from %9.%10 where %11=0%12")
        .arg(QString::number(kind), codeColumn, timeColumn, flag, sender, nick, contentColumn, col("msgId"), schema,
             table, typeColumn, also);
}

bool tableExists(sqlite3* db, const QString& schema, const QString& table)
{
    std::vector<QVariantList> rows;
    // Compares names without letter case; a failed statement gives no rows and so reads as absent.
    selectBound(
        db, QStringLiteral("select 1 from %1.sqlite_master where type='table' and lower(name)=lower(?1)").arg(schema),
        {table}, &rows);
    return !rows.empty();
}

}  // namespace

QString searchRowColumns() { return QStringLiteral("convKind,convCode,time,flag,senduin,nickName,content,msgId,src"); }

bool execBound(sqlite3* db, const QString& sql, const QVariantList& bound, QString* error)
{
    std::vector<QVariantList> ignored;
    return selectBound(db, sql, bound, &ignored, error);
}

bool selectBound(sqlite3* db, const QString& sql, const QVariantList& bound, std::vector<QVariantList>* rows,
                 QString* error)
{
    // Cleared first; when a step fails midway, the rows read before it stay and false is returned.
    // Only the first statement of `sql` is compiled.
    rows->clear();
    const QByteArray text = sql.toUtf8();
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, text.constData(), text.size(), &stmt, nullptr) != SQLITE_OK || !bindAll(stmt, bound)) {
        if (error)
            *error = QString::fromUtf8(sqlite3_errmsg(db));
        sqlite3_finalize(stmt);
        return false;
    }
    int rc;
    const int columns = sqlite3_column_count(stmt);
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        QVariantList row;
        for (int c = 0; c < columns; ++c)
            row << columnValue(stmt, c);
        rows->push_back(row);
    }
    // Any end other than SQLITE_DONE, such as a busy or error code, fails the call.
    if (rc != SQLITE_DONE && error)
        *error = QString::fromUtf8(sqlite3_errmsg(db));
    sqlite3_finalize(stmt);
    return rc == SQLITE_DONE;
}

std::vector<SearchSource> searchSources(sqlite3* db, const QString& schema, const AccountState& account)
{
    std::vector<SearchSource> sources;
    auto add = [&](int kind, const QString& table, const QString& code = {}, const QString& also = {}) {
        const QString select = rowFormSelect(db, schema, table, kind, code, also);
        if (!select.isEmpty())
            sources.push_back({kind, table, select});
    };
    // Per-friend layout: each friend's own table, named after the friend; what tb_message
    // holds of the same message (msgId and time) is left to that table.
    QStringList held;
    for (auto it = account.friendTables.constBegin(); it != account.friendTables.constEnd(); ++it) {
        const QStringList have = tableColumns(db, schema, it.value());
        if (have.isEmpty())
            continue;
        add(kFriendConversation, it.value(), it.key());
        if (have.contains(QStringLiteral("msgid")) && have.contains(QStringLiteral("time")))
            held << QStringLiteral("select %1 as u,msgId as i,time as t from %2.%3").arg(it.key(), schema, it.value());
    }
    // Example: friend 123 held as "select 123 as u,msgId as i,time as t from src.<its table>"
    // drops each tb_message row with uin 123 and the same msgId and time; `is` also matches two
    // nulls.
    QString notHeld;
    if (!held.isEmpty())
        notHeld = QStringLiteral(" and not exists (select 1 from (%1) h where h.u=uin and h.i is msgId and h.t is time)")
                      .arg(unionAllOf(held));
    if (tableExists(db, schema, QStringLiteral("tb_message")))
        add(kFriendConversation, QStringLiteral("tb_message"), {}, notHeld);
    const int generation = account.generation;
    // Outside generation 2 every group message is in tb_TroopMsg and the list ends here, so
    // discussion tables are read only in generation 2.
    if (generation != 2) {
        if (tableExists(db, schema, QStringLiteral("tb_TroopMsg")))
            add(kGroupConversation, QStringLiteral("tb_TroopMsg"));
        return sources;
    }
    std::vector<QVariantList> groups;
    // A failed select gives no group tables; each code passes sqlIntegerLiteral before it names a
    // table, and `seen` keeps a repeated code from adding its table twice.
    selectBound(db, QStringLiteral("select groupcode from %1.%2").arg(schema, account.troopTable), {}, &groups);
    QStringList seen;
    for (const QVariantList& g : groups) {
        QString code;
        if (!sqlIntegerLiteral(g.value(0).toString(), &code) || seen.contains(code))
            continue;
        seen << code;
        const QString table = QStringLiteral("tb_TroopMsg_") + code;
        if (tableExists(db, schema, table))
            add(kGroupConversation, table);
    }
    // Discussion groups: each checked tb_discussGrp_<uin>, named after its number.
    for (auto it = account.discussionTables.constBegin(); it != account.discussionTables.constEnd(); ++it)
        add(kDiscussionConversation, it.value(), it.key());
    return sources;
}

}  // namespace store
