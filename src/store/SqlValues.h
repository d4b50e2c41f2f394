#pragma once
// Values from outside (QQ numbers, group codes) that become part of a statement's text must
// be decimal integers; this is the one check every statement builder uses.
#include <QString>

namespace store {

// True when `value` is a decimal integer (an optional "-" and 1 to 18 ASCII digits). On
// success *literal receives its canonical decimal form, ready to be written into SQL.
bool sqlIntegerLiteral(const QString& value, QString* literal);

// The error text of a statement refused because `value` is not a decimal integer.
QString notAnIntegerError(const QString& value);

}  // namespace store
