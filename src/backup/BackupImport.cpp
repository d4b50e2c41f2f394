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
#include <cerrno>
#include <cstring>
#include <limits>
#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace backup {
namespace {

const QString kDocuments = QStringLiteral("Documents");

// A name from the manifest may become one path component only when it is a plain name on
// every system (a backslash is a separator on Windows, a NUL ends a name).
bool safeName(const QString& name)
{
    return platform::isPlainFileName(name) && !name.contains(QLatin1Char('\\')) && !name.contains(QChar(0));
}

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

ImportOutcome TBackupImport::Run(const BackupInfo& info, const QByteArray& password, const QString& transferRoot,
                                 const QString& name, QString* message)
{
    FComplete = true;
    FDone = 0;
    // A backup opened ahead (Open) is used as it is; any other is opened here.
    if ((!FOpened || FOpened->info.folder != info.folder) && !Open(info, password, message))
        return ImportOutcome::Failed;
    const OpenedBackup backup = std::move(*FOpened);
    FOpened.reset();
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
    const bool made = !QFileInfo::exists(target);
    if (!QDir().mkpath(target)) {
        *message = QStringLiteral("无法创建目录 ") + target;
        log(*message, device::kIconWarning);
        return ImportOutcome::Failed;
    }
    FFolders.setTarget(target);

    // The progress counts the bytes stored, as they are found (the manifest's sizes may be
    // anything).
    qint64 total = 0;
    for (const BackupFile& file : files) {
        struct stat st {};
        if (file.kind == BackupFile::File && ::lstat(QFile::encodeName(backup.storedPath(file)).constData(), &st) == 0
            && S_ISREG(st.st_mode))
            total += std::min<qint64>(st.st_size, std::numeric_limits<qint64>::max() / 2 - total);
    }
    if (FCallbacks.started)
        FCallbacks.started(total);

    // Folders first, so that empty ones exist too; then the files.
    for (const BackupFile& file : files) {
        if (file.kind != BackupFile::Folder)
            continue;
        bool usable = false;
        const QString below = belowDocuments(file.relativePath, &usable);
        QString reason;
        if (!usable)
            failFile(below, QStringLiteral("名称不能用作目录名，未导入"));
        else if (!FFolders.makeInside(target + QLatin1Char('/') + below, &reason))
            failFile(below, reason);
    }
    for (const BackupFile& file : files) {
        if (stopped())
            break;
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
        // The folder is made only once it is known to stay inside the transfer folder.
        QString reason;
        qint64 length = 0;
        if (!FFolders.makeInside(QFileInfo(path).absolutePath(), &reason)) {
            failFile(below, reason);
        } else if (!copyFile(backup, file, path, &length, &reason)) {
            failFile(below, reason);
        } else {
            log(below, device::kIconFileCopied);
            // A file that changed while the phone was backing up is kept as it was stored.
            if (length != file.size)
                log(QStringLiteral("%1  大小与备份清单不同：记录 %2 字节，实为 %3 字节")
                        .arg(below)
                        .arg(quint64(file.size))
                        .arg(length),
                    device::kIconDetail);
        }
        pump();
    }
    if (stopped()) {
        // Stopped: a transfer folder this import made is taken away again, so that no
        // partial folder is left to be mistaken for a whole one.
        if (made)
            QDir(target).removeRecursively();
        *message = cancelledMessage();
        log(*message, device::kIconWarning);
        return ImportOutcome::Failed;
    }
    if (FComplete) {
        log(QStringLiteral("导入结束！！！"), device::kIconDone);
        return ImportOutcome::Complete;
    }
    *message = QStringLiteral("导入结束，但好像导入不完整！！！");
    log(*message, device::kIconWarning);
    return ImportOutcome::Incomplete;
}

bool TBackupImport::Open(const BackupInfo& info, const QByteArray& password, QString* message)
{
    FOpened.reset();
    if (info.form != BackupInfo::NotABackup)
        log(QStringLiteral("正在读取备份：%1，iOS %2").arg(info.deviceName, info.productVersion), device::kIconDetail);
    if (info.unfinished)
        log(QStringLiteral("这个备份没有完成，导入的记录可能不全"), device::kIconWarning);
    if (info.encrypted && !password.isEmpty() && info.damage.isEmpty())
        log(QStringLiteral("正在由备份密码生成密钥，请稍候..."), device::kIconDetail);
    OpenedBackup backup;
    if (!openBackup(info, password, qqDomains(), &backup, message, FCallbacks.derive, FCallbacks.stop)) {
        log(*message, device::kIconWarning);
        return false;
    }
    FOpened = std::move(backup);
    return true;
}

ImportOutcome TBackupImport::RunReplacing(const BackupInfo& info, const QByteArray& password,
                                          const QString& transferRoot, const QString& name, QString* message)
{
    device::TFolderReplacement place(transferRoot, name);
    const ImportOutcome outcome = Run(info, password, transferRoot, QFileInfo(place.building()).fileName(), message);
    if (outcome == ImportOutcome::Failed) {
        place.abandon();
        return outcome;
    }
    if (!place.commit(message)) {
        log(*message, device::kIconWarning);
        return ImportOutcome::Failed;
    }
    return outcome;
}

bool TBackupImport::copyFile(const OpenedBackup& backup, const BackupFile& file, const QString& target,
                             qint64* length, QString* reason)
{
    // The stored file is outside input too: a link is not followed and a pipe or device is
    // not waited on; only a regular file is read.
    const int fd = ::open(QFile::encodeName(backup.storedPath(file)).constData(),
                          O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        *reason = errno == ENOENT ? QStringLiteral("备份中缺少此文件")
                  : errno == ELOOP ? QStringLiteral("备份里存的是链接，未导入")
                                   : QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    const std::unique_ptr<int, void (*)(int*)> closer(new int(fd), [](int* f) {
        ::close(*f);
        delete f;
    });
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        *reason = QStringLiteral("备份里存的不是普通文件，未导入");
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
    // The file is read to its end: the manifest's size only says what the phone expected.
    const qint64 startDone = FDone;
    qint64 read = 0;
    qint64 written = 0;
    for (;;) {
        qint64 got = 0;
        if (!cipher) {
            // A plain backup's file is the file itself: copied in the kernel, in blocks so the
            // progress moves.
            got = out.copyFrom(fd, kBlockSize);
            if (got < 0) {
                *reason = out.errorString();
                return false;
            }
            written += got;
        } else {
            do
                got = ::read(fd, FBlock.data(), kBlockSize);
            while (got < 0 && errno == EINTR);
            if (got < 0) {
                *reason = QString::fromLocal8Bit(std::strerror(errno));
                return false;
            }
            QByteArray plain;
            if (got > 0 && !cipher->update(FBlock.data(), int(got), &plain)) {
                *reason = QStringLiteral("解密失败");
                return false;
            }
            if (got == 0 && !cipher->finish(&plain)) {
                *reason = QStringLiteral("文件不完整（解密后的填充不对）");
                return false;
            }
            if (!out.write(plain.constData(), plain.size())) {
                *reason = out.errorString();
                return false;
            }
            written += plain.size();
        }
        if (got == 0)
            break;
        read += got;
        FDone = startDone + read;
        if (FCallbacks.progress)
            FCallbacks.progress(FDone);
        pump();
        if (stopped()) {
            *reason = cancelledMessage();
            return false;
        }
    }
    // The file keeps the time the backup recorded for it.
    if (file.modified > 0)
        out.setModified(QDateTime::fromSecsSinceEpoch(file.modified, Qt::UTC));
    if (!out.commit()) {
        *reason = out.errorString();
        return false;
    }
    *length = written;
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
