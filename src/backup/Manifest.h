#pragma once
// The file records of a backup's manifest, in either of its two forms: Manifest.db
// (iOS 10 on; SQLite table Files, each record's details an NSKeyedArchiver property list)
// and Manifest.mbdb (iOS 5 to 9; a binary list of records).
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVector>

namespace backup {

struct BackupFile {
    enum Kind { File = 1, Folder = 2, Link = 4 };
    QString fileID;  // SHA-1 of domain + "-" + relative path, 40 lowercase hex digits
    QString domain;
    QString relativePath;
    int kind = File;
    qint64 size = 0;
    qint64 modified = 0;  // seconds since 1970 (UTC)
    int protectionClass = 0;
    QByteArray encryptionKey;  // 4-byte class + wrapped key; empty in plain backups
};

// fileID of a record: SHA-1 of domain + "-" + relativePath in lowercase hex.
QString backupFileId(const QString& domain, const QString& relativePath);

// The records of the given domains (all when `domains` is empty). A Manifest.db is read
// from `path`: as an unchanging file (nothing written beside it) when `immutable`, else as
// an ordinary database whose -wal file is taken in (a private copy only: SQLite may write
// beside it). False with *error holding the reason when the manifest cannot be read.
bool readManifestDb(const QString& path, bool immutable, const QStringList& domains, QVector<BackupFile>* files,
                    QString* error);
bool readManifestMbdb(const QByteArray& data, const QStringList& domains, QVector<BackupFile>* files, QString* error);

// True when `domains` has records in the manifest (used for listing unencrypted backups).
bool manifestHasDomain(const QVector<BackupFile>& files, const QStringList& domains);

}  // namespace backup
