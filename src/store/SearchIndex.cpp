#include "store/SearchIndex.h"

#include "store/Database.h"
#include "store/SearchSources.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QSaveFile>
#include <QStandardPaths>
#include <QUuid>

#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

namespace store {
namespace {

const char* const kFormat = "chatvane-search-3";
const char* const kCheckFormat = "chatvane-search-check-1";
constexpr qint64 kPartAgeSeconds = 24 * 3600;  // a part file this old belongs to no running build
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

// Size, modification and status times (ns) and file number: any write to the file changes
// the status time, which no tool can set back. Empty when the file is not there.
QString fileStamp(const QString& path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return QString();
    return QStringLiteral("%1:%2.%3:%4.%5:%6:%7")
        .arg(qint64(st.st_size))
        .arg(qint64(st.st_mtim.tv_sec))
        .arg(qint64(st.st_mtim.tv_nsec))
        .arg(qint64(st.st_ctim.tv_sec))
        .arg(qint64(st.st_ctim.tv_nsec))
        .arg(quint64(st.st_dev))
        .arg(quint64(st.st_ino));
}

// fileStamp with the file's first `headerBytes` bytes in hexadecimal: for the database its
// change counter and schema cookie, for the WAL file its checkpoint number and salts.
QString stampWithHeader(const QString& path, int headerBytes)
{
    const QString stamp = fileStamp(path);
    if (stamp.isEmpty())
        return QStringLiteral("none");
    QFile file(path);
    const QByteArray head = file.open(QIODevice::ReadOnly) ? file.read(headerBytes) : QByteArray();
    return stamp + QLatin1Char(':') + QString::fromLatin1(head.toHex());
}

QString checkFileOf(const QString& indexFile) { return indexFile + QStringLiteral(".sum"); }

QByteArray sha256Of(const QString& path)
{
    QFile file(path);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!file.open(QIODevice::ReadOnly) || !hash.addData(&file))
        return QByteArray();
    return hash.result().toHex();
}

struct Check {
    QString format, sha256, stamp, database;
};

Check readCheck(const QString& indexFile)
{
    Check c;
    QFile file(checkFileOf(indexFile));
    if (!file.open(QIODevice::ReadOnly))
        return c;
    for (const QByteArray& line : file.readAll().split('\n')) {
        const int space = line.indexOf(' ');
        const QString key = QString::fromUtf8(line.left(space)), value = QString::fromUtf8(line.mid(space + 1));
        if (space < 0)
            continue;
        if (key == QLatin1String("format"))
            c.format = value;
        else if (key == QLatin1String("sha256"))
            c.sha256 = value;
        else if (key == QLatin1String("stamp"))
            c.stamp = value;
        else if (key == QLatin1String("database"))
            c.database = value;
    }
    return c;
}

bool writeCheck(const QString& indexFile, const Check& c)
{
    QSaveFile file(checkFileOf(indexFile));
    const QByteArray bytes = QStringLiteral("format %1\nsha256 %2\nstamp %3\ndatabase %4\n")
                                 .arg(QString::fromLatin1(kCheckFormat), c.sha256, c.stamp, c.database)
                                 .toUtf8();
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
}

// True when the index file's bytes are those its check file names: at once when the file is
// unchanged since it was last hashed, else by hashing it again (and noting the new stamp).
bool indexBytesTrusted(const QString& indexFile)
{
    Check c = readCheck(indexFile);
    const QString stamp = fileStamp(indexFile);
    if (c.format != QLatin1String(kCheckFormat) || c.sha256.isEmpty() || stamp.isEmpty())
        return false;
    if (c.stamp == stamp)
        return true;
    if (QString::fromLatin1(sha256Of(indexFile)) != c.sha256)
        return false;
    c.stamp = stamp;
    writeCheck(indexFile, c);  // a check file that cannot be written only costs a hash next time
    return true;
}

// The stamp of the index file each connection attached, by connection (connections may
// live on threads of their own).
QMutex g_stampsLock;
QHash<sqlite3*, QString> g_attachedStamps;

void setAttachedStamp(sqlite3* db, const QString& stamp)
{
    const QMutexLocker lock(&g_stampsLock);
    if (stamp.isEmpty())
        g_attachedStamps.remove(db);
    else
        g_attachedStamps.insert(db, stamp);
}

QString attachedStamp(sqlite3* db)
{
    const QMutexLocker lock(&g_stampsLock);
    return g_attachedStamps.value(db);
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
    QString layout = QStringLiteral("generation=%1;").arg(account.generation);
    if (account.friendLayout == FriendLayout::SingleTable)
        layout += QStringLiteral("single");
    else
        layout += QStringLiteral("per-friend:") + account.friendTables.values().join(QLatin1Char(','));
    layout += QStringLiteral(";discussions:") + account.discussionTables.values().join(QLatin1Char(','));
    return layout + QStringLiteral(";message=%1;troop=%2").arg(account.messageTable).arg(account.troopTable);
}

SearchIndexKey searchIndexKey(const QString& databaseFile, const AccountState& account)
{
    SearchIndexKey key;
    key.path = QFileInfo(databaseFile).absoluteFilePath();
    key.database = stampWithHeader(key.path, 100);
    key.wal = stampWithHeader(key.path + QStringLiteral("-wal"), 32);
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
           && metaValue(meta, "path") == key.path && metaValue(meta, "database") == key.database
           && metaValue(meta, "wal") == key.wal && metaValue(meta, "layout") == key.layout
           && indexBytesTrusted(indexFile);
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
    // A name of this build's own: builds running at the same time never touch each other's file.
    const QString part = QStringLiteral("%1.%2-%3.part")
                             .arg(indexFile)
                             .arg(qint64(::getpid()))
                             .arg(QUuid::createUuid().toString(QUuid::Id128));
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
             && run(QStringLiteral("insert into meta values('format',?1),('path',?2),('database',?3),('wal',?4),"
                                   "('layout',?5)"),
                    {QString::fromLatin1(kFormat), key.path, key.database, key.wal, key.layout})
             && run(QStringLiteral("commit"));
        if (ok)
            run(QStringLiteral("detach database src"));
    }
    Check check;
    check.database = key.path;
    check.sha256 = ok ? QString::fromLatin1(sha256Of(part)) : QString();
    // rename() replaces the file in one step: a search reading the earlier one keeps it open.
    if (ok && (check.sha256.isEmpty() || ::rename(QFile::encodeName(part).constData(),
                                                  QFile::encodeName(indexFile).constData())
                                             != 0)) {
        ok = false;
        if (error)
            *error = QStringLiteral("cannot write %1").arg(indexFile);
    }
    if (!ok) {
        QFile::remove(part);
        return false;
    }
    // Another build may have renamed its index over this one meanwhile: the stamp then
    // differs and the next search hashes the file before trusting it.
    check.stamp = fileStamp(indexFile);
    if (!writeCheck(indexFile, check)) {
        if (error)
            *error = QStringLiteral("cannot write %1").arg(checkFileOf(indexFile));
        return false;
    }
    cleanSearchIndexFolder(indexFile);
    return true;
}

void cleanSearchIndexFolder(const QString& keep)
{
    const QDir folder(searchIndexFolder());
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const QString kept = keep.isEmpty() ? QString() : QFileInfo(keep).fileName();
    for (const QFileInfo& f : folder.entryInfoList(QDir::Files | QDir::Hidden)) {
        const QString name = f.fileName();
        if (name.endsWith(QStringLiteral(".part"))) {
            if (f.lastModified().secsTo(now) > kPartAgeSeconds)
                QFile::remove(f.filePath());
            continue;
        }
        if (!name.endsWith(QStringLiteral(".db")) || name == kept)
            continue;
        const Check c = readCheck(f.filePath());
        if (c.format != QLatin1String(kCheckFormat) || c.database.isEmpty() || !QFileInfo::exists(c.database)) {
            QFile::remove(f.filePath());
            QFile::remove(checkFileOf(f.filePath()));
        }
    }
    // Check files left without their index.
    for (const QFileInfo& f : folder.entryInfoList({QStringLiteral("*.db.sum")}, QDir::Files | QDir::Hidden))
        if (!QFileInfo::exists(f.filePath().chopped(4)))
            QFile::remove(f.filePath());
}

bool clearSearchIndexes(int* removed, QString* error)
{
    *removed = 0;
    const QDir folder(searchIndexFolder());
    for (const QFileInfo& f : folder.entryInfoList(QDir::Files | QDir::Hidden | QDir::System)) {
        if (!QFile::remove(f.filePath())) {
            if (error)
                *error = QStringLiteral("cannot remove %1").arg(f.filePath());
            return false;
        }
        ++*removed;
    }
    return true;
}

bool attachSearchIndex(sqlite3* db, const QString& indexFile, QString* error)
{
    // Mapped, the index pages come straight from the system's file cache: every search
    // attaches afresh, so the engine's own page cache would start cold each time.
    const QString stamp = fileStamp(indexFile);
    if (!execBound(db, QStringLiteral("attach database ?1 as cvidx"), {readOnlyDatabaseUri(indexFile)}, error))
        return false;
    setAttachedStamp(db, stamp);
    execBound(db, QStringLiteral("pragma cvidx.mmap_size=1073741824"));
    return true;
}

void detachSearchIndex(sqlite3* db)
{
    setAttachedStamp(db, QString());
    execBound(db, QStringLiteral("detach database cvidx"));
}

bool searchIndexAttached(sqlite3* db, const QString& indexFile)
{
    std::vector<QVariantList> rows;
    return selectBound(db, QStringLiteral("select file from pragma_database_list where name='cvidx'"), {}, &rows)
           && !rows.empty() && rows[0].value(0).toString() == QFileInfo(indexFile).absoluteFilePath()
           && attachedStamp(db) == fileStamp(indexFile);
}

}  // namespace store
