#pragma once
// An iPhone backup folder as iTunes, Finder or idevicebackup2 leave it: Info.plist and
// Manifest.plist describe it, Manifest.db or Manifest.mbdb list its files, and the files
// are stored under their file IDs, encrypted when the backup has a password.
#include "backup/Manifest.h"

#include <QDateTime>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVector>

#include <atomic>
#include <functional>

namespace backup {

// The QQ app's domains: QQ on an iPhone, then QQ HD on an iPad.
QStringList qqDomains();

struct BackupInfo {
    enum Form { NotABackup, Db, Mbdb };
    QString folder;
    Form form = NotABackup;
    QString deviceName;
    QString productVersion;
    QDateTime date;
    bool encrypted = false;
    QByteArray keyBag;       // Manifest.plist BackupKeyBag
    QByteArray manifestKey;  // Manifest.plist ManifestKey (encrypted Manifest.db only)
    int hasQQ = -1;          // 1 yes, 0 no, -1 unknown (encrypted, no list of apps)
    bool unfinished = false;  // Status.plist says the backup did not finish
    QString damage;           // why the backup cannot be read (a damaged Manifest.plist or key bag)
};

// Reads the description of the backup in `folder`; form NotABackup when the folder lacks
// Manifest.plist or a manifest. A backup whose description is damaged keeps its form and
// says why in `damage`.
BackupInfo readBackupInfo(const QString& folder);

// The backups in `folder`: the folder itself when it is one, else its subfolders that are
// (idevicebackup2's <folder>/<UDID>/, a copied MobileSync/Backup folder), by name.
QVector<BackupInfo> findBackups(const QString& folder);

// Where the system keeps backups (MobileSync/Backup) when that folder exists, else empty.
QString defaultBackupFolder();

// The messages of a failed import.
QString notABackupMessage();                            // "所选目录不是iPhone备份"
QString needPasswordMessage();                          // "这是加密的备份，请输入备份密码"
QString wrongPasswordMessage();                         // "备份密码不正确"
QString damagedManifestMessage(const QString& detail);  // "备份清单已损坏：" + detail
QString noQQMessage();                                  // "备份里没有QQ的数据"
QString cancelledMessage();                             // "导入已取消"

// A backup's manifest opened for reading its files: the records of the wanted domains and,
// for an encrypted backup, the unlocked class keys.
struct OpenedBackup {
    BackupInfo info;
    QVector<BackupFile> files;
    QMap<int, QByteArray> classKeys;

    // Where the record's bytes are stored in the backup folder.
    QString storedPath(const BackupFile& file) const;
};

// Opens the manifest of `info` for `domains`. An encrypted backup needs `password`; its key
// is derived once, by `derive` (which may run it on another thread and keep the window
// painting), or directly when `derive` is empty; *stop turning true stops it. False with
// *message (one of the messages above) on failure. Nothing is written into the backup
// folder: a Manifest.db that SQLite must write beside (journal mode WAL, a -wal file) or an
// encrypted one is read from a private copy in the private temporary folder.
using KeyDerivation = std::function<QByteArray(const std::function<QByteArray()>& work)>;
bool openBackup(const BackupInfo& info, const QByteArray& password, const QStringList& domains, OpenedBackup* opened,
                QString* message, const KeyDerivation& derive = {}, const std::atomic<bool>* stop = nullptr);

}  // namespace backup

namespace backup {

// A backup as the list shows it: folder, device name, iOS version, date (local time
// "yyyy-MM-dd hh:mm:ss"), encrypted ("是"/"否"), holds QQ ("是"/"否"/"未知"), state
// ("完成"/"未完成"/"已损坏：" and why).
QStringList backupRow(const BackupInfo& info);

// The folder the backup list starts from: `remembered` when it is set, else the folder of
// the backups Chatvane makes of phones (`phoneBackups`) when it exists, else the system's
// backup folder.
QString backupListFolder(const QString& remembered, const QString& phoneBackups = QString());

}  // namespace backup
