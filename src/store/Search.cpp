/*
 * Runs the friend-message search and finds a message again in its results. setSearchSql picks the
 * keyword statement or the whole-conversation statement and puts it on UniQ1. serh then opens
 * UniQ1 whole or paged, while serhRows streams the rows into handlers and counts them. Both
 * findMessageRow overloads locate a msgId by value: one scans a ResultTable, the other queries a
 * PagedRows.
 */
#include "store/Search.h"

#include "store/Conversations.h"
#include "store/MessageQueries.h"
#include "store/SqlValues.h"
#include "store/TextTrim.h"

namespace store {

MessageOrder messageOrder(bool newestFirst)
{
    return newestFirst ? MessageOrder::NewestFirst : MessageOrder::OldestFirst;
}

namespace {

// Sets UniQ1 to the search's statement; false with the error when `tb` is not a number.
// *located gets the statement with its locator column, for a paged reading.
bool setSearchSql(RecordStore& store, const QString& keyword, MessageKinds strs, MessageOrder ords, const QString& tb,
                  SearchResult* found, QString* located = nullptr)
{
    // Set before any check, so every early return carries the zero count.
    found->countLabel = countLabel(0);
    found->searchMode = !trimBlanksAndControls(keyword).isEmpty();
    // Clearing first means a rejected tb leaves UniQ1 without a statement, and close() drops what
    // it showed before.
    store.UniQ1.clearSql();
    QString number;
    if (!sqlIntegerLiteral(tb, &number)) {
        store.UniQ1.close();
        found->error = notAnIntegerError(tb);
        return false;
    }
    // Trimming only picks the mode; a non-blank keyword is bound exactly as typed.
    if (found->searchMode)
        store.UniQ1.setSql(keywordSearchSql(store.account, strs, ords, number), {keyword});
    else
        store.UniQ1.setSql(wholeConversationSql(store.account, ords, number));
    // The variant with the extra true argument, which carries the locator column, is used only for
    // paged reading.
    if (located)
        *located = found->searchMode ? keywordSearchSql(store.account, strs, ords, number, true)
                                     : wholeConversationSql(store.account, ords, number, true);
    return true;
}

}  // namespace

SearchResult serh(RecordStore& store, const QString& keyword, MessageKinds strs, MessageOrder ords, const QString& tb,
                  Reading reading)
{
    SearchResult found;
    QString located;
    if (!setSearchSql(store, keyword, strs, ords, tb, &found, &located))
        return found;
    // Paged reading opens the locator statement with "time" as its time column; whole reading runs
    // the plain statement set above.
    found.ok = reading == Reading::Paged ? store.UniQ1.openPaged(located, QStringLiteral("time")) : store.UniQ1.open();
    if (!found.ok) {
        found.error = store.UniQ1.errorString();
        return found;
    }
    found.countLabel = countLabel(store.UniQ1.rowCount());
    return found;
}

SearchResult serhRows(RecordStore& store, const QString& keyword, MessageKinds strs, MessageOrder ords,
                      const QString& tb, const ColumnsHandler& onColumns, const RowHandler& onRow)
{
    SearchResult found;
    if (!setSearchSql(store, keyword, strs, ords, tb, &found))
        return found;
    int rows = 0;
    // Rows are counted as they pass, because nothing stays in UniQ1 to count afterwards.
    found.ok = store.UniQ1.forEachRow(onColumns, [&](const StepRow& row) {
        onRow(row);
        ++rows;
    });
    if (!found.ok) {
        found.error = store.UniQ1.errorString();
        return found;
    }
    found.countLabel = countLabel(rows);
    return found;
}

QString contextRefusedMessage() { return QStringLiteral("当前没有记录或者已经在上下文中"); }

int findMessageRow(const ResultTable& rows, const QString& msgId)
{
    const int column = rows.columnIndex(QStringLiteral("msgId"));
    if (column < 0)
        return -1;
    // Parses msgId both ways once, then compares each row by its stored type. A stored integer is
    // compared exactly with the integer parse, and an integer or real as doubles; anything else is
    // compared as text. So "1e3" matches a stored 1000 through the double branch, and a null never
    // matches.
    bool isInteger = false;
    const qint64 integer = msgId.toLongLong(&isInteger);
    bool isNumber = false;
    const double number = msgId.toDouble(&isNumber);
    for (int row = 0; row < rows.rowCount(); ++row) {
        const QVariant v = rows.value(row, column);
        bool equal = false;
        if (v.typeId() == QMetaType::LongLong && isInteger)
            equal = v.toLongLong() == integer;  // exact: ids can exceed a double's precision
        else if ((v.typeId() == QMetaType::LongLong || v.typeId() == QMetaType::Double) && isNumber)
            equal = v.toDouble() == number;
        else
            equal = !v.isNull() && rows.text(row, column) == msgId;
        if (equal)
            return row;
    }
    return -1;
}

int findMessageRow(const PagedRows& rows, const QString& msgId)
{
    if (rows.columnIndex(QStringLiteral("msgId")) < 0)
        return -1;
    // Bound as the kind of value it reads as, so a stored number matches its decimal text.
    bool isInteger = false;
    const qint64 integer = msgId.toLongLong(&isInteger);
    bool isNumber = false;
    const double number = msgId.toDouble(&isNumber);
    const QVariant value = isInteger ? QVariant(integer) : isNumber ? QVariant(number) : QVariant(msgId);
    const std::vector<int> found = rows.rowsWhere(QStringLiteral("msgId = ?"), {value});
    // rowsWhere returns rows in ascending order, so front() is the first match in the result's
    // order.
    return found.empty() ? -1 : found.front();
}

}  // namespace store
