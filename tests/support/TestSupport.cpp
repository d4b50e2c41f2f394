/*
 * File and database helpers for tests: hashing a folder tree, writing and reading files, running
 * SQL on an SQLite file, and a scoped per-process cap on file size.
 */
#include "support/TestSupport.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

#include <signal.h>
#include <sys/resource.h>

#include <algorithm>

namespace testsupport {

QByteArray treeDigest(const QString& folder, const QStringList& ignore)
{
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(folder).relativeFilePath(it.next());
    // Sorting the relative names makes the digest independent of the order in which the folder is
    // listed.
    std::sort(files.begin(), files.end());
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (const QString& rel : files) {
        if (ignore.contains(rel))
            continue;
        hash.addData(rel.toUtf8());
        // A NUL after the name and another after the contents keep one file's bytes from running
        // into the next name. A file that cannot be read still adds its name.
        hash.addData(QByteArrayLiteral("\0"));
        QFile f(QDir(folder).filePath(rel));
        if (f.open(QIODevice::ReadOnly))
            hash.addData(f.readAll());
        hash.addData(QByteArrayLiteral("\0"));
    }
    return hash.result().toHex();
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    // True only when the whole buffer was written.
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool execSql(const QString& databaseFile, const QString& sql, QString* error)
{
    QDir().mkpath(QFileInfo(databaseFile).absolutePath());
    sqlite3* db = nullptr;
    if (sqlite3_open(QFile::encodeName(databaseFile).constData(), &db) != SQLITE_OK) {
        // The message is read from the handle before the handle is closed.
        if (error)
            *error = QString::fromUtf8(sqlite3_errmsg(db));
        sqlite3_close(db);
        return false;
    }
    char* msg = nullptr;
    const int rc = sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &msg);
    if (rc != SQLITE_OK && error)
        *error = QString::fromUtf8(msg ? msg : "");
    sqlite3_free(msg);
    sqlite3_close(db);
    return rc == SQLITE_OK;
}

QString binDir() { return QStringLiteral(CHATVANE_BIN_DIR); }

FileSizeLimit::FileSizeLimit(qint64 bytes)
{
    rlimit limit{};
    getrlimit(RLIMIT_FSIZE, &limit);
    m_oldSoft = limit.rlim_cur;
    // Ignoring SIGXFSZ turns an over-limit write into an EFBIG failure instead of ending the
    // process. Only the soft limit is lowered; the hard limit is kept.
    m_oldHandler = signal(SIGXFSZ, SIG_IGN);
    limit.rlim_cur = rlim_t(bytes);
    setrlimit(RLIMIT_FSIZE, &limit);
}

FileSizeLimit::~FileSizeLimit()
{
    rlimit limit{};
    getrlimit(RLIMIT_FSIZE, &limit);
    // Restores the old soft limit first, then the old signal handler.
    limit.rlim_cur = rlim_t(m_oldSoft);
    setrlimit(RLIMIT_FSIZE, &limit);
    signal(SIGXFSZ, m_oldHandler);
}

}  // namespace testsupport
