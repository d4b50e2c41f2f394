/*
 * Picks rows of a shown conversation by the day in their shown local time (time0), comparing the
 * leading YYYY-MM-DD of that text as a string, so text order is date order. rowForDate scans every
 * row once, keeping the earliest row on or after the day and the latest row before it. daySpan
 * reads only the first and last rows, so it relies on the rows being in time order. One template
 * serves both ResultTable and PagedRows.
 */
#include "store/DateJump.h"

#include "store/PagedRows.h"

#include <utility>

namespace store {

int rowForDate(const ResultTable& rows, const QDate& day)
{
    const int shown = rows.columnIndex(QStringLiteral("time0"));
    // Without a time0 column, without rows or without a valid day there is nothing to compare, so
    // the answer is -1.
    if (shown < 0 || rows.rowCount() == 0 || !day.isValid())
        return -1;
    // The raw time orders messages within one shown minute.
    int raw = rows.columnIndex(QStringLiteral("time"));
    if (raw < 0)
        raw = rows.columnIndex(QStringLiteral("MsgTime"));
    const QString dayText = day.toString(Qt::ISODate);
    int after = -1, before = -1;
    QString afterShown, beforeShown;
    QVariant afterRaw, beforeRaw;
    auto less = [](const QString& s1, const QVariant& r1, const QString& s2, const QVariant& r2) {
        if (s1 != s2)
            return s1 < s2;
        // Equal shown times fall back to the raw time. When either raw value is missing the pair
        // counts as not less, so the row met first is kept.
        return r1.isValid() && r2.isValid() && r1.toDouble() < r2.toDouble();
    };
    for (int row = 0; row < rows.rowCount(); ++row) {
        const QString s = rows.text(row, shown);
        const QVariant r = raw >= 0 ? rows.value(row, raw) : QVariant();
        // For day 2013-03-05, a row shown as "2013-03-05 08:12" counts as on or after it, and
        // "2013-03-04 23:59" counts as before it.
        if (s.left(10) >= dayText) {
            if (after < 0 || less(s, r, afterShown, afterRaw)) {
                after = row;
                afterShown = s;
                afterRaw = r;
            }
        } else if (before < 0 || less(beforeShown, beforeRaw, s, r)) {
            before = row;
            beforeShown = s;
            beforeRaw = r;
        }
    }
    // The before row is the answer only when no row reaches the day, for example a day after the
    // last message.
    return after >= 0 ? after : before;
}

namespace {

// Both kinds of shown rows answer columnIndex, rowCount and text alike.
template <class Rows>
bool daySpanOf(const Rows& rows, QDate* first, QDate* last)
{
    const int shown = rows.columnIndex(QStringLiteral("time0"));
    if (shown < 0 || rows.rowCount() == 0)
        return false;
    QDate a = QDate::fromString(rows.text(0, shown).left(10), Qt::ISODate);
    QDate b = QDate::fromString(rows.text(rows.rowCount() - 1, shown).left(10), Qt::ISODate);
    if (!a.isValid() || !b.isValid())
        return false;
    // Rows in falling time order give the last row's day first; the swap makes first never later
    // than last.
    if (b < a)
        std::swap(a, b);
    *first = a;
    *last = b;
    return true;
}

}  // namespace

bool daySpan(const ResultTable& rows, QDate* first, QDate* last) { return daySpanOf(rows, first, last); }

bool daySpan(const PagedRows& rows, QDate* first, QDate* last) { return daySpanOf(rows, first, last); }

}  // namespace store
