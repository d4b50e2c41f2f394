#pragma once
// The full-text index of an account's text messages: an SQLite file in the per-user cache
// folder (never beside the data), holding each text message in the search row form and an
// FTS5 trigram index over its text. It is keyed by the account database's path, size and
// modification time and the layout its messages were read in, so a changed database is
// indexed again; a missing, damaged or foreign file is rebuilt.
#include "store/Account.h"

#include <QString>

#include <functional>

struct sqlite3;

namespace store {

// <per-user cache folder>/chatvane/search-index
QString searchIndexFolder();

// The index file of `databaseFile` in searchIndexFolder(): named by a digest of its path.
QString searchIndexFile(const QString& databaseFile);

struct SearchIndexKey {
    QString path;  // absolute path of the account database
    qint64 size = 0;
    qint64 modified = 0;  // milliseconds since the epoch
    QString layout;       // the message tables read (searchIndexLayout)
};
// The layout part of the key: "single", or "per-friend" with the friend tables' count.
QString searchIndexLayout(const AccountState& account);
SearchIndexKey searchIndexKey(const QString& databaseFile, const AccountState& account);

// True when `indexFile` is a complete index of this program for exactly `key`.
bool searchIndexIsCurrent(const QString& indexFile, const SearchIndexKey& key);

// Writes the index of `databaseFile` (read in the layout of `account`) into `indexFile`,
// through a temporary file renamed into place. `progress` gets 0..100.
bool buildSearchIndex(const QString& databaseFile, const AccountState& account, const QString& indexFile,
                      const std::function<void(int percent)>& progress, QString* error);

// Attaches `indexFile` read-only to `db` as "cvidx"; detachSearchIndex undoes it. It stays
// attached between searches (the index's pages and FTS state stay warm) until the index
// is rebuilt or the connection closes.
bool attachSearchIndex(sqlite3* db, const QString& indexFile, QString* error);
void detachSearchIndex(sqlite3* db);
// True when `indexFile` is the file attached to `db` as "cvidx".
bool searchIndexAttached(sqlite3* db, const QString& indexFile);

}  // namespace store
