#pragma once
// Escaping of record texts for HTML pages: every text taken from the records goes through
// htmlEscape before it is written into a page, so a message can never become markup.
#include <QString>

namespace exporting {

// Replaces & < > " ' by their character references; safe in element content and in
// quoted attribute values.
QString htmlEscape(const QString& text);

}  // namespace exporting
