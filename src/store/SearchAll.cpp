/*
 * Searches text across every conversation of an account, and finds a hit again inside one
 * conversation. The search either scans the message tables or goes through a trigram index file
 * attached to the connection. conversationNames builds a display name per conversation key.
 * hitsSql and hitsBound wrap either row source in one statement that names, filters and orders the
 * hits, and finish opens it into the caller's Query. searchAll prefers the index when
 * keywordUsesIndex allows, rebuilding or deleting an unusable index file, and otherwise scans.
 */
#include "store/SearchAll.h"

#include "store/ContactCache.h"
#include "store/Conversations.h"
#include "store/FriendNames.h"
#include "store/FriendTables.h"
#include "store/MessageQueries.h"
#include "store/Search.h"
#include "store/SearchIndex.h"
#include "store/SearchSources.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

namespace store {
namespace {

// The hits of the row form `rows` (a subquery), named, shown and ordered alike for the
// scan and the index. ?1 keyword, ?2 names as a JSON object (read once, not per hit), ?3
// and ?4 the days.
QString hitsSql(const QString& rows, bool newestFirst)
{
    // dir is appended to all four sort keys through %1, so newest-first reverses time and every
    // tiebreak. The strftime placeholders are followed by letters, not digits, so arg leaves them
    // alone.
    const QString dir = newestFirst ? QStringLiteral(" desc") : QString();
    // The names table is built once per statement from the JSON in ?2. Each hit left-joins it on
    // an f/d/g key like conversationKey's, and falls back to the code when no name exists. Sender:
    // friend rows map flag 0 or 1; others use nickName, or senduin when the nickname is empty.
    return QStringLiteral(
               "with names(k,v) as materialized (select key,value from json_each(?2)) "
               "select ifnull(names.v,u.convCode) as conv0,u.convKind as convKind,u.convCode as convCode,"
               "'文字' as type0,(case when u.convKind=0 then (case u.flag when 0 then '我' when 1 then '对方' end) "
               "else ifnull(nullif(u.nickName,''),u.senduin) end) as sender0,u.content as mes0,"
               "strftime('%Y-%m-%d %H:%M',datetime(u.time,'unixepoch','localtime')) as time0,u.time as time,"
               "u.flag as flag,u.senduin as senduin,u.nickName as nickName,u.msgId as msgId,u.content as content "
               "from (")
           + rows
           + QStringLiteral(") u left join names on names.k=(case u.convKind when 0 then 'f' when 2 then 'd' else 'g' end)||u.convCode "
                            "where u.content like '%'||?1||'%' "
                            "and (?3 is null or date(u.time,'unixepoch','localtime')>=?3) "
                            "and (?4 is null or date(u.time,'unixepoch','localtime')<=?4) "
                            "order by u.time%1,u.convKind%1,u.convCode%1,u.src%1")
                 .arg(dir);
}

QVariantList hitsBound(const SearchAllRequest& request, const ConversationNames& names)
{
    QJsonObject object;
    for (auto it = names.begin(); it != names.end(); ++it)
        object.insert(it.key(), it.value());
    // An invalid date binds as null, which switches off that end of the range in the ?3 or ?4
    // test.
    auto day = [](const QDate& d) { return d.isValid() ? QVariant(d.toString(Qt::ISODate)) : QVariant(); };
    return {request.keyword, QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact)),
            day(request.range.from), day(request.range.to)};
}

SearchAllResult finish(Query& into, SearchMethod method)
{
    SearchAllResult found;
    found.method = method;
    found.ok = into.open();
    // A failed statement still yields a count label for zero rows, plus the engine's error text.
    found.countLabel = countLabel(found.ok ? into.rowCount() : 0);
    if (!found.ok)
        found.error = into.errorString();
    return found;
}

}  // namespace

QString conversationKey(int kind, const QString& code)
{
    // Every kind other than friend and discussion gets the g prefix: group code "123" gives
    // "g123".
    const char* prefix = kind == kFriendConversation ? "f" : kind == kDiscussionConversation ? "d" : "g";
    return QLatin1String(prefix) + code;
}

ConversationNames conversationNames(RecordStore& store, const AccountState& account)
{
    ConversationNames names;
    sqlite3* db = store.UniC1.handle();
    if (!db)
        return names;
    QVector<FriendRow> rows;
    QString error;
    const QString cache = contactCacheFile(account);
    // The contact cache is used only when it exists, fits this account's layout and reads without
    // error. Otherwise names come from the friend-list file.
    if (QFile::exists(cache) && contactCacheFitsLayout(cache, account) && readContactCache(cache, &rows, &error)) {
        for (const FriendRow& row : rows)
            names.insert(conversationKey(kFriendConversation, row.qq), row.name);
    } else {
        const FriendNames list = FriendNames::load(account.accountFolder);
        std::vector<QVariantList> uins;
        // An unreadable friend list adds no friend names. A readable one names the uins found in
        // tb_message, when that table exists, and those of the friend tables.
        if (list.readable()) {
            if (account.messageTable
                && selectBound(db, QStringLiteral("select distinct uin from tb_message"), {}, &uins))
                for (const QVariantList& u : uins)
                    names.insert(conversationKey(kFriendConversation, u.value(0).toString()),
                                 list.nameOf(u.value(0).toString()));
            for (const QString& uin : account.friendTables.keys())
                names.insert(conversationKey(kFriendConversation, uin), list.nameOf(uin));
        }
    }
    std::vector<QVariantList> groups;
    // Groups with empty names are skipped, so hitsSql shows their code instead.
    if (selectBound(db, QStringLiteral("select groupcode, groupname from %1").arg(account.troopTable), {}, &groups))
        for (const QVariantList& g : groups)
            if (!g.value(1).toString().isEmpty())
                names.insert(conversationKey(kGroupConversation, g.value(0).toString()), g.value(1).toString());
    // Discussion groups as the group list names them.
    std::vector<QVariantList> discussions;
    if (account.discussionList
        && selectBound(db, QStringLiteral("select uin, name from tb_discussGrp_list"), {}, &discussions))
        for (const QVariantList& d : discussions)
            if (!d.value(1).toString().trimmed().isEmpty())
                names.insert(conversationKey(kDiscussionConversation, d.value(0).toString()),
                             discussionLabel(d.value(1).toString().trimmed()));
    return names;
}

bool keywordUsesIndex(const QString& keyword)
{
    // The trigram index drops every piece between wildcards shorter than three characters and
    // finds nothing when no piece is left; one long piece makes its rows a superset of the
    // hits, which the LIKE on every row then narrows exactly.
    int run = 0;
    // Counts code points, so a character outside the basic plane counts once. "ab%cd" has runs of
    // 2 and 2 and is scanned; "a%bcd" reaches 3 and uses the index.
    for (const char32_t c : keyword.toUcs4()) {
        run = (c == U'%' || c == U'_') ? 0 : run + 1;
        if (run >= 3)
            return true;
    }
    return false;
}

SearchAllResult searchAllByScan(RecordStore& store, const AccountState& account, const SearchAllRequest& request,
                                const ConversationNames& names, Query& into)
{
    into.clearSql();
    QStringList arms;
    if (store.UniC1.handle())
        for (const SearchSource& s : searchSources(store.UniC1.handle(), QStringLiteral("main"), account))
            arms << s.select;
    if (arms.isEmpty())  // nothing to search: the same empty result, with the same columns
        arms << QStringLiteral("select %1 from (select 0 as convKind,null as convCode,null as time,null as flag,"
                               "null as senduin,null as nickName,null as content,null as msgId,0 as src) where 0")
                    .arg(searchRowColumns());
    // unionAllOf joins the sources' selects into one row form; hitsSql applies keyword, names and
    // range on top.
    into.setSql(hitsSql(unionAllOf(arms), request.newestFirst), hitsBound(request, names));
    return finish(into, SearchMethod::Scan);
}

SearchAllResult searchAll(RecordStore& store, const AccountState& account, const SearchAllRequest& request,
                          const ConversationNames& names, Query& into, const IndexBuildHooks& hooks)
{
    sqlite3* db = store.UniC1.handle();
    // Keywords without a three-character piece, or a missing connection, go straight to the scan.
    if (!db || !keywordUsesIndex(request.keyword))
        return searchAllByScan(store, account, request, names, into);
    const QString databaseFile = account.accountFolder + QStringLiteral("QQ.db");
    const QString indexFile = searchIndexFile(databaseFile);
    bool current = searchIndexIsCurrent(indexFile, searchIndexKey(databaseFile, account));
    bool announced = false;
    // A second try after rebuilding an index file that could not be read.
    for (int attempt = 0; attempt < 2; ++attempt) {
        // An out-of-date index is rebuilt on the first pass. A second pass happens only after the
        // index failed to attach or query, which sets current false, so the file is rebuilt once
        // more. hooks.started fires at most once over both passes.
        if (!current) {
            detachSearchIndex(db);  // the file is about to be replaced
            if (!announced && hooks.started)
                hooks.started();
            announced = true;
            QString error;
            // A failed build gives up on the index at once and falls back to the scan.
            if (!buildSearchIndex(databaseFile, account, indexFile, hooks.progress, &error))
                break;
        }
        // An index already attached from this path is reused. Otherwise any other attachment is
        // dropped first, and a failed attach skips to the clean-up below.
        if (searchIndexAttached(db, indexFile) || (detachSearchIndex(db), attachSearchIndex(db, indexFile, nullptr))) {
            into.clearSql();
            const QString rows = QStringLiteral("select %1 from cvidx.msg where rowid in "
                                                "(select rowid from cvidx.msg_fts where content like ?5)")
                                     .arg(searchRowColumns());
            QVariantList bound = hitsBound(request, names);
            // ?5 wraps the keyword in % for the LIKE on the full-text table, whose rowids pick the
            // stored rows. hitsSql's LIKE on ?1 then narrows them exactly.
            bound << QString(QLatin1Char('%') + request.keyword + QLatin1Char('%'));
            into.setSql(hitsSql(rows, request.newestFirst), bound);
            const SearchAllResult found = finish(into, SearchMethod::Index);
            if (found.ok)
                return found;
        }
        // Reached when the attach or the statement failed: the file is detached and deleted so
        // that the next pass rebuilds it.
        detachSearchIndex(db);
        QFile::remove(indexFile);
        current = false;
    }
    // After a failed build or two unusable index files, the scan gives the same columns and order.
    return searchAllByScan(store, account, request, names, into);
}

int findFoundMessageRow(const PagedRows& conversation, int kind, const QVariant& msgId, const QVariant& time,
                        const QVariant& content)
{
    // Friend conversations keep the time in "time", the others in "MsgTime". Without that column
    // no hit is matched.
    const QString timeName = kind == kFriendConversation ? QStringLiteral("time") : QStringLiteral("MsgTime");
    if (conversation.columnIndex(timeName) < 0)
        return -1;
    const int idColumn = conversation.columnIndex(QStringLiteral("msgId"));
    if (msgId.isValid() && !msgId.isNull() && idColumn >= 0) {
        // First any row with the id. The narrower query then binds that row's stored id value, so
        // its type matches the column, together with the hit's time. When no row has that time,
        // the first id match is returned.
        const int first = findMessageRow(conversation, msgId.toString());
        if (first < 0)
            return -1;
        // Rows of two tables may share a msgId at different times: the one at the hit's time.
        const std::vector<int> atTime = conversation.rowsWhere(QStringLiteral("msgId = ? and %1 = ?").arg(timeName),
                                                               {conversation.value(first, idColumn), time});
        return atTime.empty() ? first : atTime.front();
    }
    const QString textName = kind == kFriendConversation ? QStringLiteral("content") : QStringLiteral("strMsg");
    if (conversation.columnIndex(textName) < 0)
        return -1;
    // Without a msgId, the first row whose time and text both equal the hit's is taken.
    const std::vector<int> found =
        conversation.rowsWhere(QStringLiteral("%1 = ? and %2 = ?").arg(timeName, textName), {time, content});
    return found.empty() ? -1 : found.front();
}

int findFoundMessageRow(const ResultTable& conversation, int kind, const QVariant& msgId, const QVariant& time,
                        const QVariant& content)
{
    const int timeColumn =
        conversation.columnIndex(kind == kFriendConversation ? QStringLiteral("time") : QStringLiteral("MsgTime"));
    if (msgId.isValid() && !msgId.isNull() && conversation.columnIndex(QStringLiteral("msgId")) >= 0) {
        const int first = findMessageRow(conversation, msgId.toString());
        // Rows of two tables may share a msgId at different times: the one at the hit's time.
        const int idColumn = conversation.columnIndex(QStringLiteral("msgId"));
        // Starting at first is enough, since no earlier row has that id. Ids are compared as text
        // and times as QVariant values; without a time column the first id match is returned.
        for (int row = first; first >= 0 && timeColumn >= 0 && row < conversation.rowCount(); ++row)
            if (conversation.text(row, idColumn) == conversation.text(first, idColumn)
                && conversation.value(row, timeColumn) == time)
                return row;
        return first;
    }
    const int textColumn =
        conversation.columnIndex(kind == kFriendConversation ? QStringLiteral("content") : QStringLiteral("strMsg"));
    if (timeColumn < 0 || textColumn < 0)
        return -1;
    // Both the time and the text must equal the hit's values as QVariants.
    for (int row = 0; row < conversation.rowCount(); ++row)
        if (conversation.value(row, timeColumn) == time && conversation.value(row, textColumn) == content)
            return row;
    return -1;
}

}  // namespace store
