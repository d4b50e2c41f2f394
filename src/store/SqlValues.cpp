/*
 * Accepts outside text as an integer only after checking every character by hand, so the
 * conversion to a number never meets a non-digit.
 */
#include "store/SqlValues.h"

namespace store {

bool sqlIntegerLiteral(const QString& value, QString* literal)
{
    const int start = value.startsWith(QLatin1Char('-')) ? 1 : 0;
    // At most 18 digits always fits in a signed 64-bit integer, so toLongLong cannot overflow; a
    // lone "-" has zero digits and is refused, as is a leading "+".
    const int digits = value.size() - start;
    if (digits < 1 || digits > 18)
        return false;
    for (int i = start; i < value.size(); ++i)
        if (value[i] < QLatin1Char('0') || value[i] > QLatin1Char('9'))
            return false;
    if (literal)
        *literal = QString::number(value.toLongLong());
    return true;
}

QString notAnIntegerError(const QString& value) { return QStringLiteral("not a decimal number: \"%1\"").arg(value); }

}  // namespace store
