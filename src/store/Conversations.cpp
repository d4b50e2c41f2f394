/*
 * Runs the conversation queries on the record store's named queries: a friend's messages into
 * UniQ1 with its picture list into UniQPic1, the group list into UniQ4, and a group's messages
 * into UniQ5. Each entry point first checks the number with sqlIntegerLiteral. A number that fails
 * the check clears and closes the query, so bound views show nothing. The friend paths record the
 * current friend and the time of the first row in the conversation state, and only on success.
 * openWhole runs a paged view's statement again into another query, so an export can read every
 * row.
 */
#include "store/Conversations.h"

#include "store/MessageQueries.h"
#include "store/SqlValues.h"

namespace store {

// For example, 3 rows give "共 3 条".
QString countLabel(int rows) { return QStringLiteral("共 ") + QString::number(rows) + QStringLiteral(" 条"); }

namespace {

// The friend message query into UniQ1 and, when asked, the picture list query into UniQPic1.
FriendConversation showFriend(RecordStore& store, const QString& qq, bool pictureList, Reading reading = Reading::Whole)
{
    // The label starts at zero, so every early return reports "共 0 条".
    FriendConversation shown;
    shown.countLabel = countLabel(0);
    QString number;
    // A qq that is not a decimal integer empties both queries, so no view keeps showing rows of
    // the friend shown before.
    if (!sqlIntegerLiteral(qq, &number)) {
        store.UniQ1.clearSql();
        store.UniQ1.close();
        store.UniQPic1.clearSql();
        store.UniQPic1.close();
        shown.error = notAnIntegerError(qq);
        return shown;
    }
    // The whole statement is set even for a paged read: sql() and boundValues() are what openWhole
    // reruns for an export.
    store.UniQ1.setSql(friendMessageSql(store.account, number));
    if (pictureList)
        store.UniQPic1.setSql(pictureListSql(store.account, number));
    // The paged read uses the located form of the statement (last argument true), with "time" as
    // the time column.
    const bool opened = reading == Reading::Paged
                            ? store.UniQ1.openPaged(friendMessageSql(store.account, number, true), QStringLiteral("time"))
                            : store.UniQ1.open();
    // On failure the conversation state is left as it was.
    if (!opened) {
        shown.error = store.UniQ1.errorString();
        return shown;
    }
    // A failed picture list makes the whole call fail, even though UniQ1 already holds its rows.
    if (pictureList && !store.UniQPic1.open()) {
        shown.error = store.UniQPic1.errorString();
        return shown;
    }
    shown.ok = true;
    shown.countLabel = countLabel(store.UniQ1.rowCount());
    ConversationState& state = store.conversation;
    state.currentFriend = qq;
    // conversationStamp is the "time" text of the first row, from the pages or from the whole
    // result. It is empty when there are no rows.
    if (store.UniQ1.isPaged()) {
        const PagedRows& rows = store.UniQ1.pages();
        state.conversationStamp =
            rows.rowCount() > 0 ? rows.text(0, rows.columnIndex(QStringLiteral("time"))) : QString();
    } else {
        const ResultTable& rows = store.UniQ1.result();
        state.conversationStamp =
            rows.rowCount() > 0 ? rows.text(0, rows.columnIndex(QStringLiteral("time"))) : QString();
    }
    return shown;
}

}  // namespace

FriendConversation showFriendConversation(RecordStore& store, const QString& qq, Reading reading)
{
    return showFriend(store, qq, true, reading);
}

FriendConversation showFriendMessages(RecordStore& store, const QString& qq) { return showFriend(store, qq, false); }

// The statement is the same as showFriend's, but it is stepped rather than kept. forEachRow closes
// UniQ1 first, so its old result is emptied.
FriendConversation friendConversationRows(RecordStore& store, const QString& qq, const ColumnsHandler& onColumns,
                                          const RowHandler& onRow)
{
    FriendConversation shown;
    shown.countLabel = countLabel(0);
    QString number;
    if (!sqlIntegerLiteral(qq, &number)) {
        store.UniQ1.clearSql();
        store.UniQ1.close();
        shown.error = notAnIntegerError(qq);
        return shown;
    }
    store.UniQ1.setSql(friendMessageSql(store.account, number));
    // No row is kept, so the count label comes from counting the rows as they are handed to onRow.
    int rows = 0;
    shown.ok = store.UniQ1.forEachRow(onColumns, [&](const StepRow& row) {
        onRow(row);
        ++rows;
    });
    if (!shown.ok)
        shown.error = store.UniQ1.errorString();
    else
        shown.countLabel = countLabel(rows);
    return shown;
}

GroupListResult LoadGroupList(RecordStore& store, int generation)
{
    GroupListResult loaded;
    store.UniQ4.clearSql();
    store.UniQ4.setSql(groupListSql(store.account, generation));
    // This is set from the generation even when the query fails.
    loaded.lastChatHidden = generation == 2;
    loaded.ok = store.UniQ4.open();
    if (!loaded.ok)
        loaded.error = store.UniQ4.errorString();
    return loaded;
}

// The column names differ by generation. In generation 2, groupcode is read and discuss0 equal to
// "1" marks a discussion, while lastChat stays empty. A column that is missing gives an empty
// string, because columnIndex returns -1.
GroupRow groupRowAt(const ResultTable& groupList, int generation, int row)
{
    GroupRow g;
    g.name = groupList.text(row, groupList.columnIndex(QStringLiteral("GroupName0")));
    if (generation == 2) {
        g.code = groupList.text(row, groupList.columnIndex(QStringLiteral("groupcode")));
        g.discussion = groupList.text(row, groupList.columnIndex(QStringLiteral("discuss0"))) == QLatin1String("1");
    } else {
        g.lastChat = groupList.text(row, groupList.columnIndex(QStringLiteral("ltime0")));
        g.code = groupList.text(row, groupList.columnIndex(QStringLiteral("GroupCode0")));
    }
    return g;
}

bool showGroupConversation(RecordStore& store, int generation, const QString& groupCode, bool discussion,
                           QString* failure, Reading reading)
{
    // The failure text is cleared up front, so the quiet returns below leave it empty.
    if (failure)
        failure->clear();
    QString number;
    if (!sqlIntegerLiteral(groupCode, &number)) {
        store.UniQ5.clearSql();
        store.UniQ5.close();
        return false;
    }
    // A later-generation group without a table of its own has no messages: an empty view, no failure.
    if (!discussion && generation == 2 && !store.account.groupTables.contains(number)) {
        store.UniQ5.clearSql();
        store.UniQ5.close();
        return false;
    }
    // A discussion uses its own statement whatever the generation.
    store.UniQ5.setSql(discussion ? discussionMessageSql(store.account, number)
                                  : groupConversationSql(store.account, generation, number));
    // A paged read uses the located form of the same statement, with MsgTime as the time column.
    const bool opened =
        reading == Reading::Whole
            ? store.UniQ5.open()
            : store.UniQ5.openPaged(discussion ? discussionMessageSql(store.account, number, true)
                                               : groupConversationSql(store.account, generation, number, true),
                                    QStringLiteral("MsgTime"));
    if (opened)
        return true;
    if (failure)
        *failure = store.UniQ5.errorString();
    return false;
}

bool openWhole(const Query& query, Query& whole)
{
    // A query closed since it ran (another account read) shows nothing and exports nothing.
    if (!query.isActive()) {
        whole.clearSql();
        whole.close();
        return false;
    }
    // Both the SQL and the bound values are copied, so `whole` reruns exactly what `query` ran.
    // whole.open() replaces whatever `whole` held before.
    whole.setSql(query.sql(), query.boundValues());
    return whole.open();
}

}  // namespace store
