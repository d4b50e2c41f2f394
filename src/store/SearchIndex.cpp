#include "store/SearchIndex.h"

#include "store/Database.h"
#include "store/SearchSources.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <sqlite3.h>

namespace store {
namespace {

const char* const kFormat = "chatvane-search-2";
constexpr qint64 kChunkRows = 100000;  // rows copied between two progress steps

struct Db {
    sqlite3* handle = nullptr;
    ~Db() { sqlite3_close(handle); }
};

QString metaValue(const std::vector<QVariantList>& rows, const char* key)
{
    for (const QVariantList& r : rows)
        if (r.value(0).toString() == QLatin1String(key))
            return r.value(1).toString();
    return QString();
}

}  // namespace

QString searchIndexFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation)
           + QStringLiteral("/chatvane/search-index");
}

QString searchIndexFile(const QString& databaseFile)
{
    const QByteArray digest =
        QCryptographicHash::hash(QFileInfo(databaseFile).absoluteFilePath().toUtf8(), QCryptographicHash::Sha1);
    return searchIndexFolder() + QLatin1Char('/') + QString::fromLatin1(digest.toHex()) + QStringLiteral(".db");
}

QString searchIndexLayout(const AccountState& account)
{
    if (account.friendLayout == FriendLayout::SingleTable)
        return QStringLiteral("single");
    return QStringLiteral("per-friend:%1:discussions:%2").arg(account.friendTables.size()).arg(account.discussionTables.size());
}

SearchIndexKey searchIndexKey(const QString& databaseFile, const AccountState& account)
{
    const QFileInfo info(databaseFile);
    SearchIndexKey key;
    key.path = info.absoluteFilePath();
    key.size = info.size();
    key.modified = info.lastModified().toMSecsSinceEpoch();
    key.layout = searchIndexLayout(account);
    return key;
}

bool searchIndexIsCurrent(const QString& indexFile, const SearchIndexKey& key)
{
    if (!QFileInfo::exists(indexFile))
        return false;
    Db db;
    if (sqlite3_open_v2(readOnlyDatabaseUri(indexFile).toUtf8().constData(), &db.handle,
                        SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr)
        != SQLITE_OK)
        return false;
    std::vector<QVariantList> meta, tables;
    if (!selectBound(db.handle, QStringLiteral("select key, value from meta"), {}, &meta)
        || !selectBound(db.handle, QStringLiteral("select name from sqlite_master where name in ('msg','msg_fts')"), {},
                        &tables))
        return false;
    return tables.size() == 2 && metaValue(meta, "format") == QLatin1String(kFormat)
           && metaValue(meta, "path") == key.path && metaValue(meta, "size") == QString::number(key.size)
           && metaValue(meta, "modified") == QString::number(key.modified)
           && metaValue(meta, "layout") == key.layout;
}

bool buildSearchIndex(const QString& databaseFile, const AccountState& account, const QString& indexFile,
                      const std::function<void(int percent)>& progress, QString* error)
{
    const SearchIndexKey key = searchIndexKey(databaseFile, account);
    if (!QDir().mkpath(QFileInfo(indexFile).absolutePath())) {
        if (error)
            *error = QStringLiteral("cannot create %1").arg(QFileInfo(indexFile).absolutePath());
        return false;
    }
    const QString part = indexFile + QStringLiteral(".part");
    QFile::remove(part);
    bool ok = false;
    {
        Db db;
        if (sqlite3_open_v2(QFile::encodeName(part).constData(), &db.handle, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                            nullptr)
            != SQLITE_OK) {
            if (error)
                *error = QString::fromUtf8(sqlite3_errmsg(db.handle));
            return false;
        }
        auto run = [&](const QString& sql, const QVariantList& bound = {}) {
            return execBound(db.handle, sql, bound, error);
        };
        // A file that is thrown away on any failure needs no journal and no syncing.
        ok = run(QStringLiteral("pragma journal_mode=off")) && run(QStringLiteral("pragma synchronous=off"))
             && run(QStringLiteral("pragma cache_size=-65536"))
             && run(QStringLiteral("attach database ?1 as src"), {readOnlyDatabaseUri(databaseFile)})
             && run(QStringLiteral("begin")) && run(QStringLiteral("create table meta(key text primary key, value)"))
             && run(QStringLiteral("create table msg(convKind integer, convCode, time, flag, senduin, nickName, "
                                   "content, msgId, src integer)"))
             // Only the row numbers are kept per trigram: every hit is checked with LIKE anyway.
             && run(QStringLiteral("create virtual table msg_fts using fts5(content, content='msg', "
                                   "tokenize='trigram', detail=none, columnsize=0)"));
        const std::vector<SearchSource> sources =
            ok ? searchSources(db.handle, QStringLiteral("src"), account) : std::vector<SearchSource>{};
        // Progress counts row numbers of the source tables, which need no pass over them.
        struct Span {
            qint64 first = 0, last = -1;
        };
        std::vector<Span> spans;
        qint64 total = 0;
        for (const SearchSource& s : sources) {
            std::vector<QVariantList> r;
            Span span;
            if (ok
                && selectBound(db.handle, QStringLiteral("select min(rowid), max(rowid) from src.%1").arg(s.table), {},
                               &r, error)
                && !r.empty() && !r[0].value(0).isNull()) {
                span.first = r[0].value(0).toLongLong();
                span.last = r[0].value(1).toLongLong();
            }
            spans.push_back(span);
            total += span.last - span.first + 1;
        }
        qint64 done = 0;
        qint64 indexed = 0;
        for (size_t i = 0; ok && i < sources.size(); ++i) {
            const QString insert = QStringLiteral("insert into msg(%1) %2 and rowid>=?1 and rowid<?2")
                                       .arg(searchRowColumns(), sources[i].select);
            for (qint64 from = spans[i].first; ok && from <= spans[i].last; from += kChunkRows) {
                const qint64 to = std::min(from + kChunkRows, spans[i].last + 1);
                ok = run(insert, {from, to})
                     && run(QStringLiteral(
                                "insert into msg_fts(rowid, content) select rowid, content from msg where rowid>?1"),
                            {indexed});
                std::vector<QVariantList> last;
                ok =
                    ok
                    && selectBound(db.handle, QStringLiteral("select ifnull(max(rowid),0) from msg"), {}, &last, error);
                indexed = ok ? last[0].value(0).toLongLong() : indexed;
                done += to - from;
                if (ok && progress && total > 0)
                    progress(int(done * 100 / total));
            }
        }
        ok = ok
             // One segment: a search then reads one list per trigram instead of one per flush.
             && run(QStringLiteral("insert into msg_fts(msg_fts) values('optimize')"))
             && run(QStringLiteral("insert into meta values('format',?1),('path',?2),('size',?3),('modified',?4),"
                                   "('layout',?5)"),
                    {QString::fromLatin1(kFormat), key.path, QString::number(key.size), QString::number(key.modified),
                     key.layout})
             && run(QStringLiteral("commit"));
        if (ok)
            run(QStringLiteral("detach database src"));
    }
    if (ok) {
        QFile::remove(indexFile);
        ok = QFile::rename(part, indexFile);
        if (!ok && error)
            *error = QStringLiteral("cannot write %1").arg(indexFile);
    }
    if (!ok)
        QFile::remove(part);
    return ok;
}

bool attachSearchIndex(sqlite3* db, const QString& indexFile, QString* error)
{
    // Mapped, the index pages come straight from the system's file cache: every search
    // attaches afresh, so the engine's own page cache would start cold each time.
    if (!execBound(db, QStringLiteral("attach database ?1 as cvidx"), {readOnlyDatabaseUri(indexFile)}, error))
        return false;
    execBound(db, QStringLiteral("pragma cvidx.mmap_size=1073741824"));
    return true;
}

void detachSearchIndex(sqlite3* db) { execBound(db, QStringLiteral("detach database cvidx")); }

bool searchIndexAttached(sqlite3* db, const QString& indexFile)
{
    std::vector<QVariantList> rows;
    return selectBound(db, QStringLiteral("select file from pragma_database_list where name='cvidx'"), {}, &rows)
           && !rows.empty() && rows[0].value(0).toString() == QFileInfo(indexFile).absoluteFilePath();
}

}  // namespace store
