#pragma once
// A range of days, from and to inclusive, in local time as the views show message times.
// Either end may be open. Search, jump-to-date and the exports read dates written as
// YYYY-MM-DD.
#include <QDate>
#include <QString>

namespace store {

struct DateRange {
    QDate from;  // null: no lower bound
    QDate to;    // null: no upper bound

    bool whole() const { return !from.isValid() && !to.isValid(); }
    // Whether a message time (Unix seconds) falls on one of the range's days.
    bool contains(qint64 unixSeconds) const;
    // "2013-01-01 至 2013-03-31", "2013-01-01 起", "至 2013-03-31"; empty for the whole history.
    QString label() const;
    // "（" + label + "）" for titles; empty for the whole history.
    QString titleSuffix() const;
    // A text that differs whenever the range does (for comparing exports).
    QString key() const;
};

// A date written as YYYY-MM-DD (spaces around it allowed); a null date, with *error set,
// for anything else.
QDate parseDate(const QString& text, QString* error);

// The range from two texts, each empty for an open end. False with *error when a date does
// not read or when from lies after to.
bool parseDateRange(const QString& from, const QString& to, DateRange* range, QString* error);

// The message refused when from lies after to.
QString dateRangeReversedMessage();  // "开始日期不能晚于结束日期！"

}  // namespace store
