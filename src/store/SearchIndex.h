#pragma once
// The full-text index of an account's text messages: an SQLite file in the per-user cache
// folder (never beside the data), holding each text message in the search row form and an
// FTS5 trigram index over its text. It is keyed by everything that changes the answer: the
// account database and its WAL file (size, both times, file number and header, so an edit in
// place that keeps size and modification time still shows), the generation and the layout
// its messages were read in. A check file beside it holds the index's SHA-256; an index
// whose file changed since (any write changes its status time) is hashed again, and a
// missing, damaged or foreign file is rebuilt.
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
    QString path;      // absolute path of the account database
    QString database;  // the database file: size, modification and status times, file number, header
    QString wal;       // the same of its -wal file, or "none"
    QString layout;    // the message tables read (searchIndexLayout)
};
// The layout part of the key: the generation, the friend layout with each friend table, and
// whether tb_message and which group name table are read.
QString searchIndexLayout(const AccountState& account);
SearchIndexKey searchIndexKey(const QString& databaseFile, const AccountState& account);

// True when `indexFile` is a complete index of this program for exactly `key` whose bytes
// are those its check file names.
bool searchIndexIsCurrent(const QString& indexFile, const SearchIndexKey& key);

// Writes the index of `databaseFile` (read in the layout of `account`) into `indexFile`,
// through a part file of this build's own renamed into place, then its check file; other
// searches building at the same time each rename a complete index. Then cleans the
// folder (cleanSearchIndexFolder). `progress` gets 0..100.
bool buildSearchIndex(const QString& databaseFile, const AccountState& account, const QString& indexFile,
                      const std::function<void(int percent)>& progress, QString* error);

// Attaches `indexFile` read-only to `db` as "cvidx"; detachSearchIndex undoes it. It stays
// attached between searches (the index's pages and FTS state stay warm) until the index
// is rebuilt or the connection closes.
bool attachSearchIndex(sqlite3* db, const QString& indexFile, QString* error);
void detachSearchIndex(sqlite3* db);
// True when `indexFile` is the file attached to `db` as "cvidx" and is still the file on
// disk at that path.
bool searchIndexAttached(sqlite3* db, const QString& indexFile);

// Removes from searchIndexFolder() the index files no search can use again: those whose
// account database is gone, those without a check file (an older format, or a build that
// stopped), and part files more than a day old (a build that did not finish). `keep` stays.
void cleanSearchIndexFolder(const QString& keep = QString());

// Removes every index file; false with *error naming a file that could not be removed.
// An index attached elsewhere stays readable to that search until it detaches.
bool clearSearchIndexes(int* removed, QString* error);

}  // namespace store
