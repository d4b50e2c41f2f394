#include "store/DateRange.h"

#include <QRegularExpression>

namespace store {

QDate parseDate(const QString& text, QString* error)
{
    static const QRegularExpression form(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}$"));
    const QDate date = form.match(text).hasMatch() ? QDate::fromString(text, QStringLiteral("yyyy-MM-dd")) : QDate();
    if (!date.isValid() && error)
        *error = QStringLiteral("not a date (YYYY-MM-DD): \"%1\"").arg(text);
    return date;
}

QString dateRangeReversedMessage() { return QStringLiteral("开始日期不能晚于结束日期"); }

bool parseDateRange(const QString& from, const QString& to, DateRange* range, QString* error)
{
    DateRange r;
    if (!from.isEmpty() && !(r.from = parseDate(from, error)).isValid())
        return false;
    if (!to.isEmpty() && !(r.to = parseDate(to, error)).isValid())
        return false;
    if (r.from.isValid() && r.to.isValid() && r.from > r.to) {
        if (error)
            *error = dateRangeReversedMessage();
        return false;
    }
    *range = r;
    return true;
}

}  // namespace store
