#pragma once
// Small helpers shared by the tests.
#include <QByteArray>
#include <QString>
#include <QStringList>

namespace testsupport {

// A digest of every file below `folder` (relative names and contents), to prove that an
// operation left a folder byte for byte as it was. `ignore` lists relative paths to skip.
QByteArray treeDigest(const QString& folder, const QStringList& ignore = {});

// Writes `bytes` to `path`, creating parent folders.
bool writeFile(const QString& path, const QByteArray& bytes);

// The whole file at `path`; empty when it cannot be read.
QByteArray readAll(const QString& path);

// Runs SQL statements (separated by ';') against a new or existing SQLite file.
bool execSql(const QString& databaseFile, const QString& sql, QString* error = nullptr);

// Folder of the built programs (chatvane-cli, plutil, ...).
QString binDir();

// A disk that is full, for this process: while the object lives no file can grow past
// `bytes` (a write beyond fails with EFBIG instead of raising SIGXFSZ).
class FileSizeLimit {
public:
    explicit FileSizeLimit(qint64 bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    unsigned long long m_oldSoft;
    void (*m_oldHandler)(int);
};

}  // namespace testsupport
