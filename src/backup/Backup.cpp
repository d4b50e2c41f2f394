#include "backup/Backup.h"

#include "backup/BackupCrypto.h"
#include "backup/KeyBag.h"
#include "platform/Paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <plist/plist.h>

#include <memory>
#include <vector>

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
QString cancelledMessage() { return QStringLiteral("导入已取消"); }

BackupInfo readBackupInfo(const QString& folder)
{
    BackupInfo info;
    info.folder = QDir::cleanPath(folder);
    const QDir dir(folder);
    const QString manifestPlist = dir.filePath(QStringLiteral("Manifest.plist"));
    if (!QFileInfo(manifestPlist).isFile())
        return info;
    if (QFileInfo(dir.filePath(QStringLiteral("Manifest.db"))).isFile())
        info.form = BackupInfo::Db;
    else if (QFileInfo(dir.filePath(QStringLiteral("Manifest.mbdb"))).isFile())
        info.form = BackupInfo::Mbdb;
    else
        return info;
    const PlistPtr manifest = readPlist(manifestPlist);
    if (!manifest) {
        info.damage = QStringLiteral("Manifest.plist 无法读取");
        return info;
    }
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
    if (info.encrypted) {
        KeyBag bag;
        info.damage = parseKeyBag(info.keyBag, &bag) ? keyBagProblem(bag) : QStringLiteral("BackupKeyBag 无法读取");
    }
    // A host writes SnapshotState "finished" once the backup is complete.
    const PlistPtr status = readPlist(dir.filePath(QStringLiteral("Status.plist")));
    const QString state = stringOf(item(status.get(), "SnapshotState"));
    info.unfinished = !state.isEmpty() && state != QLatin1String("finished");

    // Whether QQ is in it: from Manifest.plist's Applications (in the clear even in an
    // encrypted backup), else from Info.plist's list of apps when it names QQ (a host that
    // could not read the list writes it empty), else from the manifest's domains when they
    // can be read without a password.
    const QStringList domains = qqDomains();
    const auto isQQ = [&domains](const QString& bundle) {
        return domains.contains(QStringLiteral("AppDomain-") + bundle);
    };
    plist_t applications = item(manifest.get(), "Applications");
    plist_t apps = item(details.get(), "Installed Applications");
    if (applications && plist_get_node_type(applications) == PLIST_DICT && plist_dict_get_size(applications) > 0) {
        info.hasQQ = 0;
        for (const QString& domain : domains)
            if (plist_dict_get_item(applications, domain.mid(10).toUtf8().constData()))
                info.hasQQ = 1;
    }
    if (info.hasQQ != 1 && apps && plist_get_node_type(apps) == PLIST_ARRAY) {
        for (uint32_t i = 0; i < plist_array_get_size(apps); ++i)
            if (isQQ(stringOf(plist_array_get_item(apps, i))))
                info.hasQQ = 1;
    }
    if (info.hasQQ == -1 && info.damage.isEmpty() && (!info.encrypted || info.form == BackupInfo::Mbdb)) {
        // Manifest.mbdb is not encrypted even in an encrypted backup.
        BackupInfo plain = info;
        plain.encrypted = false;
        OpenedBackup opened;
        QString message;
        if (openBackup(plain, QByteArray(), domains, &opened, &message))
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

namespace {

// The SQLite header's read and write versions (bytes 18 and 19): 2 for journal mode WAL.
bool walHeader(const QByteArray& header) { return header.size() >= 20 && (header[18] == 2 || header[19] == 2); }

// Decrypts the encrypted Manifest.db at `from` into the file `to`, a block at a time, and
// strips the PKCS#7 padding where there is one (SQLite ignores what follows its last page).
bool decryptManifest(const QByteArray& key, const QString& from, QFile* to, QString* detail)
{
    QFile in(from);
    if (!in.open(QIODevice::ReadOnly)) {
        *detail = in.errorString();
        return false;
    }
    if (in.size() == 0 || in.size() % 16 != 0) {
        *detail = QStringLiteral("Manifest.db 无法解密");
        return false;
    }
    AesCbc cipher(key, false, false);
    std::vector<char> block(1 << 20);
    QByteArray plain;
    QByteArray held;  // the last 16 bytes, written when more follow (they may be padding)
    for (;;) {
        const qint64 got = in.read(block.data(), qint64(block.size()));
        if (got < 0) {
            *detail = in.errorString();
            return false;
        }
        if (got == 0)
            break;
        plain = held;
        if (!cipher.update(block.data(), int(got), &plain)) {
            *detail = QStringLiteral("Manifest.db 无法解密");
            return false;
        }
        held = plain.right(16);
        plain.chop(held.size());
        if (to->write(plain) != plain.size()) {
            *detail = to->errorString();
            return false;
        }
    }
    if (!cipher.finish(&held) || held.isEmpty()) {
        *detail = QStringLiteral("Manifest.db 无法解密");
        return false;
    }
    const int pad = quint8(held.back());
    if (pad >= 1 && pad <= 16 && held.endsWith(QByteArray(pad, char(pad))))
        held.chop(pad);
    if (to->write(held) != held.size() || !to->flush()) {
        *detail = to->errorString();
        return false;
    }
    return true;
}

// The records of `domains` in Manifest.db. A file SQLite can read as it is (no WAL) is read
// in place as an unchanging file; otherwise it is read from a copy in a private temporary
// folder (decrypted there when encrypted), so that nothing is ever written into the backup.
bool readDb(const OpenedBackup& opened, const QStringList& domains, QVector<BackupFile>* files, QString* detail)
{
    const QString path = opened.info.folder + QStringLiteral("/Manifest.db");
    const QString wal = path + QStringLiteral("-wal");
    const bool encrypted = opened.info.encrypted && !opened.info.manifestKey.isEmpty();
    if (!encrypted) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            *detail = file.errorString();
            return false;
        }
        if (!walHeader(file.read(100)) && !QFileInfo(wal).isFile())
            return readManifestDb(path, true, domains, files, detail);
    }
    const QString base = platform::GetTempDir();
    QTemporaryDir copy(base + QStringLiteral("manifest-XXXXXX"));
    if (base.isEmpty() || !copy.isValid()) {
        *detail = QStringLiteral("无法创建临时目录");
        return false;
    }
    const QString copied = copy.filePath(QStringLiteral("Manifest.db"));
    QFile out(copied);
    if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly)
        || !out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        *detail = out.errorString();
        return false;
    }
    if (encrypted) {
        const QByteArray key = unwrapRecordedKey(opened.classKeys, opened.info.manifestKey);
        if (key.isEmpty()) {
            *detail = QStringLiteral("ManifestKey 无法解开");
            return false;
        }
        if (!decryptManifest(key, path, &out, detail))
            return false;
        out.close();
    } else {
        out.close();
        // QFile::copy will not overwrite; the copy's own name is taken by the empty file.
        QFile::remove(copied);
        if (!QFile::copy(path, copied)
            || (QFileInfo(wal).isFile() && !QFile::copy(wal, copied + QStringLiteral("-wal")))) {
            *detail = QStringLiteral("无法复制 Manifest.db");
            return false;
        }
        QFile::setPermissions(copied, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
    return readManifestDb(copied, false, domains, files, detail);
}

}  // namespace

bool openBackup(const BackupInfo& info, const QByteArray& password, const QStringList& domains, OpenedBackup* opened,
                QString* message, const KeyDerivation& derive, const std::atomic<bool>* stop)
{
    *opened = OpenedBackup();
    opened->info = info;
    if (info.form == BackupInfo::NotABackup) {
        *message = notABackupMessage();
        return false;
    }
    if (!info.damage.isEmpty()) {
        *message = damagedManifestMessage(info.damage);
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
        const QString problem = keyBagProblem(bag);
        if (!problem.isEmpty()) {
            *message = damagedManifestMessage(problem);
            return false;
        }
        const auto work = [&bag, &password, stop] { return passwordKey(bag, password, stop); };
        const QByteArray key = derive ? derive(work) : work();
        if (stop && stop->load()) {
            *message = cancelledMessage();
            return false;
        }
        if (key.isEmpty() || !unlockClassKeys(bag, key, &opened->classKeys)) {
            *message = wrongPasswordMessage();
            return false;
        }
    }
    QString detail;
    bool read = false;
    if (info.form == BackupInfo::Mbdb) {
        QFile file(info.folder + QStringLiteral("/Manifest.mbdb"));
        read = file.open(QIODevice::ReadOnly) && readManifestMbdb(file.readAll(), domains, &opened->files, &detail);
        if (detail.isEmpty() && !read)
            detail = file.errorString();
    } else {
        read = readDb(*opened, domains, &opened->files, &detail);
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
                              : QStringLiteral("未知"),
            !info.damage.isEmpty() ? QStringLiteral("已损坏：") + info.damage
            : info.unfinished      ? QStringLiteral("未完成")
                                   : QStringLiteral("完成")};
}

QString backupListFolder(const QString& remembered, const QString& phoneBackups)
{
    if (!remembered.isEmpty())
        return remembered;
    if (!phoneBackups.isEmpty() && QFileInfo(phoneBackups).isDir())
        return phoneBackups;
    return defaultBackupFolder();
}

}  // namespace backup
