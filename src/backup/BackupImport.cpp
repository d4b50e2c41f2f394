#include "backup/BackupImport.h"

#include "backup/BackupCrypto.h"
#include "backup/KeyBag.h"
#include "device/PartFile.h"
#include "device/QQTransfer.h"
#include "platform/EventPump.h"
#include "platform/Paths.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace backup {
namespace {

const QString kDocuments = QStringLiteral("Documents");

// A name from the manifest may become one path component only when it is a plain name on
// every system (a backslash is a separator on Windows).
bool safeName(const QString& name) { return platform::isPlainFileName(name) && !name.contains(QLatin1Char('\\')); }

// The path below Documents/ when every component of it is a plain name; the record's
// relative path itself otherwise is not usable (*usable false).
QString belowDocuments(const QString& relativePath, bool* usable)
{
    const QString below = relativePath.mid(kDocuments.size() + 1);
    *usable = !below.isEmpty();
    for (const QString& part : below.split(QLatin1Char('/')))
        *usable = *usable && safeName(part);
    return below;
}

bool inDocuments(const BackupFile& file)
{
    return file.relativePath.startsWith(kDocuments + QLatin1Char('/'))
           && file.relativePath.size() > kDocuments.size() + 1;
}

}  // namespace

TBackupImport::TBackupImport(ImportCallbacks callbacks) : FCallbacks(std::move(callbacks)) {}

void TBackupImport::log(const QString& text, int icon) const
{
    if (FCallbacks.log)
        FCallbacks.log(text, icon);
}

void TBackupImport::pump()
{
    if (FLastPump.isValid() && FLastPump.elapsed() < kPumpIntervalMs)
        return;
    platform::pumpEvents();
    FLastPump.start();
}

void TBackupImport::failFile(const QString& relative, const QString& reason)
{
    log(relative + QStringLiteral("  ") + reason, device::kIconFileFailed);
    FComplete = false;
}

bool TBackupImport::insideTarget(const QString& pcPath)
{
    const QString folder = QFileInfo(pcPath).absolutePath();
    if (folder != FCheckedFolder) {
        const QString canonical = QFileInfo(folder).canonicalFilePath();
        FCheckedFolder = folder;
        FCheckedInside = canonical == FTarget || canonical.startsWith(FTarget + QLatin1Char('/'));
    }
    return FCheckedInside;
}

ImportOutcome TBackupImport::Run(const BackupInfo& info, const QByteArray& password, const QString& transferRoot,
                                 const QString& name, QString* message)
{
    FComplete = true;
    FDone = 0;
    if (info.form != BackupInfo::NotABackup)
        log(QStringLiteral("正在读取备份：%1，iOS %2").arg(info.deviceName, info.productVersion), device::kIconDetail);
    if (info.encrypted && !password.isEmpty())
        log(QStringLiteral("正在由备份密码生成密钥，请稍候..."), device::kIconDetail);
    OpenedBackup backup;
    if (!openBackup(info, password, qqDomains(), &backup, message, FCallbacks.derive)) {
        log(*message, device::kIconWarning);
        return ImportOutcome::Failed;
    }
    // QQ on an iPhone first; QQ HD when the backup holds only that.
    QVector<BackupFile> files;
    for (const QString& domain : qqDomains()) {
        for (const BackupFile& file : backup.files)
            if (file.domain == domain && inDocuments(file))
                files.append(file);
        if (!files.isEmpty())
            break;
    }
    if (files.isEmpty()) {
        *message = noQQMessage();
        log(*message, device::kIconWarning);
        return ImportOutcome::Failed;
    }
    std::sort(files.begin(), files.end(),
              [](const BackupFile& a, const BackupFile& b) { return a.relativePath < b.relativePath; });

    const QString target = platform::joinPath(transferRoot, name);
    if (!QDir().mkpath(target)) {
        *message = QStringLiteral("无法创建目录 ") + target;
        log(*message, device::kIconWarning);
        return ImportOutcome::Failed;
    }
    FTarget = QFileInfo(target).canonicalFilePath();
    FCheckedFolder.clear();

    qint64 total = 0;
    for (const BackupFile& file : files)
        if (file.kind == BackupFile::File)
            total += file.size;
    if (FCallbacks.started)
        FCallbacks.started(total);

    // Folders first, so that empty ones exist too; then the files.
    for (const BackupFile& file : files) {
        if (file.kind != BackupFile::Folder)
            continue;
        bool usable = false;
        const QString below = belowDocuments(file.relativePath, &usable);
        if (!usable)
            failFile(below, QStringLiteral("名称不能用作目录名，未导入"));
        else if (!insideTarget(target + QLatin1Char('/') + below) || !QDir().mkpath(target + QLatin1Char('/') + below))
            failFile(below, QStringLiteral("无法创建目录"));
    }
    QString madeFolder;
    for (const BackupFile& file : files) {
        if (file.kind == BackupFile::Folder)
            continue;
        bool usable = false;
        const QString below = belowDocuments(file.relativePath, &usable);
        if (!usable) {
            failFile(below, QStringLiteral("名称不能用作文件名，未导入"));
            continue;
        }
        // A link is not followed: it could lead out of the transfer folder.
        if (file.kind == BackupFile::Link) {
            failFile(below, QStringLiteral("是链接，未导入"));
            continue;
        }
        const QString path = target + QLatin1Char('/') + below;
        // Files come sorted by path, so a folder is made once for all the files in it.
        const QString folder = QFileInfo(path).absolutePath();
        if (folder != madeFolder && QDir().mkpath(folder))
            madeFolder = folder;
        QString reason;
        if (!insideTarget(path))
            failFile(below, QStringLiteral("目标不在传输目录内"));
        else if (!copyFile(backup, file, path, &reason))
            failFile(below, reason);
        else
            log(below, device::kIconFileCopied);
        pump();
    }
    if (FComplete) {
        log(QStringLiteral("导入结束！！！"), device::kIconDone);
        return ImportOutcome::Complete;
    }
    *message = QStringLiteral("导入结束，但好像导入不完整！！！");
    log(*message, device::kIconWarning);
    return ImportOutcome::Incomplete;
}

bool TBackupImport::copyFile(const OpenedBackup& backup, const BackupFile& file, const QString& target, QString* reason)
{
    QFile in(backup.storedPath(file));
    if (!in.open(QIODevice::ReadOnly)) {
        *reason = in.exists() ? in.errorString() : QStringLiteral("备份中缺少此文件");
        return false;
    }
    std::unique_ptr<AesCbc> cipher;
    if (backup.info.encrypted) {
        const QByteArray key = unwrapRecordedKey(backup.classKeys, file.encryptionKey);
        if (key.isEmpty()) {
            *reason = QStringLiteral("文件密钥无法解开");
            return false;
        }
        cipher = std::make_unique<AesCbc>(key, false);
    }
    device::TPartFile out(target);
    if (!out.open()) {
        *reason = out.errorString();
        return false;
    }
    const qint64 startDone = FDone;
    qint64 written = 0;
    if (!cipher) {
        // A plain backup's file is the file itself: copied in the kernel, in blocks so the
        // progress moves; one byte more than recorded is asked for to see a longer file.
        for (;;) {
            const qint64 got = out.copyFrom(in.handle(), std::min<qint64>(kBlockSize, file.size - written + 1));
            if (got < 0) {
                *reason = out.errorString();
                return false;
            }
            if (got == 0)
                break;
            written += got;
            if (written > file.size) {
                *reason = QStringLiteral("文件比备份清单记录的大");
                return false;
            }
            FDone = startDone + written;
            if (FCallbacks.progress)
                FCallbacks.progress(FDone);
            pump();
        }
    } else {
        QByteArray plain;
        for (;;) {
            const qint64 got = in.read(FBlock.data(), kBlockSize);
            if (got < 0) {
                *reason = in.errorString();
                return false;
            }
            if (got == 0)
                break;
            plain.clear();
            if (!cipher->update(FBlock.data(), int(got), &plain)) {
                *reason = QStringLiteral("解密失败");
                return false;
            }
            if (written + plain.size() > file.size) {
                *reason = QStringLiteral("文件比备份清单记录的大");
                return false;
            }
            if (!out.write(plain.constData(), plain.size())) {
                *reason = out.errorString();
                return false;
            }
            written += plain.size();
            FDone = startDone + written;
            if (FCallbacks.progress)
                FCallbacks.progress(FDone);
            pump();
        }
        plain.clear();
        if (!cipher->finish(&plain) || !out.write(plain.constData(), plain.size())) {
            *reason = QStringLiteral("文件不完整（解密后的填充不对）");
            return false;
        }
        written += plain.size();
    }
    if (written != file.size) {
        *reason = QStringLiteral("文件不完整：应为 %1 字节，实为 %2 字节").arg(file.size).arg(written);
        return false;
    }
    // The file keeps the time the backup recorded for it.
    if (file.modified > 0)
        out.setModified(QDateTime::fromSecsSinceEpoch(file.modified, Qt::UTC));
    if (!out.commit()) {
        *reason = out.errorString();
        return false;
    }
    FDone = startDone + file.size;
    return true;
}

}  // namespace backup

#include <chrono>
#include <future>

namespace backup {

QByteArray deriveWhilePumping(const std::function<QByteArray()>& work)
{
    std::future<QByteArray> result = std::async(std::launch::async, work);
    while (result.wait_for(std::chrono::milliseconds(30)) != std::future_status::ready)
        platform::pumpEvents();
    return result.get();
}

}  // namespace backup
