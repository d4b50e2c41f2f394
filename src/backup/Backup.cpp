#include "backup/Backup.h"

#include "backup/BackupCrypto.h"
#include "backup/KeyBag.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <plist/plist.h>

#include <memory>

namespace backup {
namespace {

// Seconds between 1970-01-01 and 2001-01-01, the epoch of property-list dates.
constexpr qint64 kAppleEpoch = 978307200;

using PlistPtr = std::unique_ptr<std::remove_pointer_t<plist_t>, void (*)(plist_t)>;

PlistPtr readPlist(const QString& path)
{
    QFile file(path);
    plist_t root = nullptr;
    if (file.open(QIODevice::ReadOnly)) {
        const QByteArray bytes = file.readAll();
        if (!bytes.isEmpty())
            plist_from_memory(bytes.constData(), uint32_t(bytes.size()), &root);
    }
    if (root && plist_get_node_type(root) != PLIST_DICT) {
        plist_free(root);
        root = nullptr;
    }
    return PlistPtr(root, plist_free);
}

plist_t item(plist_t dict, const char* key) { return dict ? plist_dict_get_item(dict, key) : nullptr; }

QString stringOf(plist_t node)
{
    if (!node || plist_get_node_type(node) != PLIST_STRING)
        return QString();
    char* text = nullptr;
    plist_get_string_val(node, &text);
    const QString value = QString::fromUtf8(text);
    free(text);
    return value;
}

QByteArray dataOf(plist_t node)
{
    if (!node || plist_get_node_type(node) != PLIST_DATA)
        return QByteArray();
    char* data = nullptr;
    uint64_t length = 0;
    plist_get_data_val(node, &data, &length);
    const QByteArray value(data, int(length));
    free(data);
    return value;
}

QDateTime dateOf(plist_t node)
{
    if (!node || plist_get_node_type(node) != PLIST_DATE)
        return QDateTime();
    int32_t sec = 0;
    int32_t usec = 0;
    plist_get_date_val(node, &sec, &usec);
    return QDateTime::fromSecsSinceEpoch(kAppleEpoch + sec, Qt::UTC);
}

bool boolOf(plist_t node)
{
    uint8_t value = 0;
    if (node && plist_get_node_type(node) == PLIST_BOOLEAN)
        plist_get_bool_val(node, &value);
    return value != 0;
}

QString firstOf(const QString& a, const QString& b) { return a.isEmpty() ? b : a; }

}  // namespace

QStringList qqDomains()
{
    return {QStringLiteral("AppDomain-com.tencent.mqq"), QStringLiteral("AppDomain-com.tencent.mipadqq")};
}

QString notABackupMessage() { return QStringLiteral("所选目录不是iPhone备份"); }
QString needPasswordMessage() { return QStringLiteral("这是加密的备份，请输入备份密码"); }
QString wrongPasswordMessage() { return QStringLiteral("备份密码不正确"); }
QString damagedManifestMessage(const QString& detail) { return QStringLiteral("备份清单已损坏：") + detail; }
QString noQQMessage() { return QStringLiteral("备份里没有QQ的数据"); }

BackupInfo readBackupInfo(const QString& folder)
{
    BackupInfo info;
    info.folder = QDir::cleanPath(folder);
    const QDir dir(folder);
    const PlistPtr manifest = readPlist(dir.filePath(QStringLiteral("Manifest.plist")));
    if (!manifest)
        return info;
    if (QFileInfo(dir.filePath(QStringLiteral("Manifest.db"))).isFile())
        info.form = BackupInfo::Db;
    else if (QFileInfo(dir.filePath(QStringLiteral("Manifest.mbdb"))).isFile())
        info.form = BackupInfo::Mbdb;
    else
        return info;
    const PlistPtr details = readPlist(dir.filePath(QStringLiteral("Info.plist")));
    plist_t lockdown = item(manifest.get(), "Lockdown");
    info.deviceName = firstOf(stringOf(item(details.get(), "Device Name")), stringOf(item(lockdown, "DeviceName")));
    info.productVersion =
        firstOf(stringOf(item(details.get(), "Product Version")), stringOf(item(lockdown, "ProductVersion")));
    info.date = dateOf(item(details.get(), "Last Backup Date"));
    if (!info.date.isValid())
        info.date = dateOf(item(manifest.get(), "Date"));
    info.encrypted = boolOf(item(manifest.get(), "IsEncrypted"));
    info.keyBag = dataOf(item(manifest.get(), "BackupKeyBag"));
    info.manifestKey = dataOf(item(manifest.get(), "ManifestKey"));

    // Whether QQ is in it: from the list of installed apps where there is one, else from the
    // manifest when it can be read without a password.
    plist_t apps = item(details.get(), "Installed Applications");
    if (apps && plist_get_node_type(apps) == PLIST_ARRAY) {
        info.hasQQ = 0;
        for (uint32_t i = 0; i < plist_array_get_size(apps); ++i)
            if (qqDomains().contains(QStringLiteral("AppDomain-") + stringOf(plist_array_get_item(apps, i))))
                info.hasQQ = 1;
    } else if (!info.encrypted || info.form == BackupInfo::Mbdb) {
        // Manifest.mbdb is not encrypted even in an encrypted backup.
        BackupInfo plain = info;
        plain.encrypted = false;
        OpenedBackup opened;
        QString message;
        if (openBackup(plain, QByteArray(), qqDomains(), &opened, &message))
            info.hasQQ = opened.files.isEmpty() ? 0 : 1;
    }
    return info;
}

QVector<BackupInfo> findBackups(const QString& folder)
{
    QVector<BackupInfo> found;
    const BackupInfo self = readBackupInfo(folder);
    if (self.form != BackupInfo::NotABackup)
        return {self};
    const QStringList names = QDir(folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString& name : names) {
        const BackupInfo info = readBackupInfo(QDir(folder).filePath(name));
        if (info.form != BackupInfo::NotABackup)
            found.append(info);
    }
    return found;
}

QString defaultBackupFolder()
{
    const QStringList candidates = {
        QDir::homePath() + QStringLiteral("/Library/Application Support/MobileSync/Backup"),
        QDir::homePath() + QStringLiteral("/AppData/Roaming/Apple Computer/MobileSync/Backup"),
        QDir::homePath() + QStringLiteral("/Apple/MobileSync/Backup"),
    };
    for (const QString& folder : candidates)
        if (QFileInfo(folder).isDir())
            return folder;
    return QString();
}

QString OpenedBackup::storedPath(const BackupFile& file) const
{
    if (info.form == BackupInfo::Db)
        return info.folder + QLatin1Char('/') + file.fileID.left(2) + QLatin1Char('/') + file.fileID;
    return info.folder + QLatin1Char('/') + file.fileID;
}

bool openBackup(const BackupInfo& info, const QByteArray& password, const QStringList& domains, OpenedBackup* opened,
                QString* message, const KeyDerivation& derive)
{
    *opened = OpenedBackup();
    opened->info = info;
    if (info.form == BackupInfo::NotABackup) {
        *message = notABackupMessage();
        return false;
    }
    if (info.encrypted) {
        if (password.isEmpty()) {
            *message = needPasswordMessage();
            return false;
        }
        KeyBag bag;
        if (!parseKeyBag(info.keyBag, &bag)) {
            *message = damagedManifestMessage(QStringLiteral("BackupKeyBag 无法读取"));
            return false;
        }
        const auto work = [&bag, &password] { return passwordKey(bag, password); };
        const QByteArray key = derive ? derive(work) : work();
        if (key.isEmpty() || !unlockClassKeys(bag, key, &opened->classKeys)) {
            *message = wrongPasswordMessage();
            return false;
        }
    }
    const QString dir = info.folder + QLatin1Char('/');
    QString detail;
    bool read = false;
    if (info.form == BackupInfo::Mbdb) {
        QFile file(dir + QStringLiteral("Manifest.mbdb"));
        read = file.open(QIODevice::ReadOnly) && readManifestMbdb(file.readAll(), domains, &opened->files, &detail);
        if (detail.isEmpty() && !read)
            detail = file.errorString();
    } else if (info.encrypted && !info.manifestKey.isEmpty()) {
        // Manifest.db is itself encrypted under ManifestKey; it is decrypted in memory only.
        const QByteArray key = unwrapRecordedKey(opened->classKeys, info.manifestKey);
        QFile file(dir + QStringLiteral("Manifest.db"));
        QByteArray plain;
        if (key.isEmpty())
            detail = QStringLiteral("ManifestKey 无法解开");
        else if (!file.open(QIODevice::ReadOnly))
            detail = file.errorString();
        else if (!decryptCbc(key, file.readAll(), &plain, false) || plain.isEmpty())
            detail = QStringLiteral("Manifest.db 无法解密");
        else {
            // Strip a PKCS#7 padding; SQLite ignores what follows its last page anyway.
            const int pad = quint8(plain.back());
            if (pad >= 1 && pad <= 16 && plain.endsWith(QByteArray(pad, char(pad))))
                plain.chop(pad);
            read = readManifestDb(QString(), plain, domains, &opened->files, &detail);
        }
    } else {
        read = readManifestDb(dir + QStringLiteral("Manifest.db"), QByteArray(), domains, &opened->files, &detail);
    }
    if (!read) {
        *message = damagedManifestMessage(detail);
        return false;
    }
    return true;
}

}  // namespace backup

namespace backup {

QStringList backupRow(const BackupInfo& info)
{
    const QString yes = QStringLiteral("是");
    const QString no = QStringLiteral("否");
    return {QDir::toNativeSeparators(info.folder),
            info.deviceName,
            info.productVersion,
            info.date.isValid() ? info.date.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) : QString(),
            info.encrypted ? yes : no,
            info.hasQQ == 1   ? yes
            : info.hasQQ == 0 ? no
                              : QStringLiteral("未知")};
}

QString backupListFolder(const QString& remembered)
{
    return remembered.isEmpty() ? defaultBackupFolder() : remembered;
}

}  // namespace backup
