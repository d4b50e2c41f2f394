#pragma once
// A range of days, from and to inclusive, in local time as the views show message times.
// Either end may be open. Search and jump-to-date read dates written as YYYY-MM-DD.
#include <QDate>
#include <QString>

namespace store {

struct DateRange {
    QDate from;  // null: no lower bound
    QDate to;    // null: no upper bound
    bool isOpen() const { return from.isNull() && to.isNull(); }
};

// A date written as YYYY-MM-DD; a null date (with *error set) for anything else.
QDate parseDate(const QString& text, QString* error);

// The range from two texts, each empty for an open end. False with *error when a date does
// not read or when from lies after to.
bool parseDateRange(const QString& from, const QString& to, DateRange* range, QString* error);

// The message refused when from lies after to.
QString dateRangeReversedMessage();  // "开始日期不能晚于结束日期"

}  // namespace store
