/*
 * Holds an optional pair of local days and turns it into a time test, display texts and a
 * comparison key. parseDate and parseDateRange build a DateRange from typed text, and the range is
 * written only when both ends read and are in order.
 */
#include "store/DateRange.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QTime>

namespace store {
namespace {

// Seconds since the epoch at the start of `date` in the local time zone, matching how the views
// show message times.
qint64 localMidnight(const QDate& date) { return QDateTime(date, QTime(0, 0)).toSecsSinceEpoch(); }

}  // namespace

bool DateRange::contains(qint64 t) const
{
    if (from.isValid() && t < localMidnight(from))
        return false;
    // The upper day is inclusive. For to = 2013-03-31, a time passes only if it is before the
    // local midnight that starts 2013-04-01.
    if (to.isValid() && t >= localMidnight(to.addDays(1)))
        return false;
    return true;
}

QString DateRange::label() const
{
    const QString f = from.toString(QStringLiteral("yyyy-MM-dd"));
    const QString t = to.toString(QStringLiteral("yyyy-MM-dd"));
    if (from.isValid() && to.isValid())
        return f + QStringLiteral(" 至 ") + t;
    if (from.isValid())
        return f + QStringLiteral(" 起");
    if (to.isValid())
        return QStringLiteral("至 ") + t;
    return QString();
}

QString DateRange::titleSuffix() const
{
    return whole() ? QString() : QStringLiteral("（") + label() + QStringLiteral("）");
}

QString DateRange::key() const { return from.toString(Qt::ISODate) + QLatin1Char('/') + to.toString(Qt::ISODate); }

QDate parseDate(const QString& text, QString* error)
{
    static const QRegularExpression form(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}$"));
    const QString trimmed = text.trimmed();
    // The pattern demands exactly four, two and two digits. QDate then rejects days that do not
    // exist, so 2013-02-30 matches the pattern yet gives a null date.
    const QDate date =
        form.match(trimmed).hasMatch() ? QDate::fromString(trimmed, QStringLiteral("yyyy-MM-dd")) : QDate();
    if (!date.isValid() && error)
        *error = QStringLiteral("日期格式应为 YYYY-MM-DD：“%1”").arg(text);
    return date;
}

QString dateRangeReversedMessage() { return QStringLiteral("开始日期不能晚于结束日期！"); }

bool parseDateRange(const QString& from, const QString& to, DateRange* range, QString* error)
{
    DateRange r;
    // An end that is blank after trimming stays open. A bad end stops at once, leaving *range
    // untouched and parseDate's message in *error.
    if (!from.trimmed().isEmpty() && !(r.from = parseDate(from, error)).isValid())
        return false;
    if (!to.trimmed().isEmpty() && !(r.to = parseDate(to, error)).isValid())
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
