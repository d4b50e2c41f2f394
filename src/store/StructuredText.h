#pragma once
// The readable text of structured messages later QQ versions store as markup: XML cards with
// a <msg> root (shares, locations, service posts) and JSON messages (map locations, red
// packets, "ark" cards). The message views show this instead of the markup.
#include <QString>

struct sqlite3;

namespace store {

// For XML: the root's brief attribute, else the first <title> and <summary> texts joined by
// a space. For JSON: a location's address (any "address" under meta), else "prompt", else
// "title" and "summary" (or "content"). Anything else, or markup without such text, comes
// back unchanged.
QString structuredSummary(const QString& content);

// Registers structuredSummary as the SQL function cv_summary(text) on `db`.
bool registerStructuredSummary(sqlite3* db);

}  // namespace store
