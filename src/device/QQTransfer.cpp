#include "device/QQTransfer.h"

#include "device/AMobileDevice.h"
#include "device/AMobileDeviceFileStream.h"
#include "device/PartFile.h"
#include "platform/EventPump.h"
#include "platform/Paths.h"

#include <plist/plist.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTime>

#include <stdexcept>
#include <algorithm>
#include <vector>

namespace device {
namespace {

const QString kApplications = QStringLiteral("/User/Applications/");
// iOS 8 and later keep app data apart from the bundles, in containers named by UUID; the
// container manager records whose each is in a property list inside it.
const QString kDataContainers = QStringLiteral("/var/mobile/Containers/Data/Application/");
const QString kContainerMetadata = QStringLiteral("/.com.apple.mobile_container_manager.metadata.plist");
const char* const kQQIdentifier = "com.tencent.mqq";
constexpr int32_t kMaxMetadataBytes = 1 << 20;

[[noreturn]] void raise(const QString& message) { throw std::runtime_error(message.toStdString()); }

// A name from a phone listing may become one path component on the PC only when it is a
// plain name there too (a backslash is a separator on Windows).
bool safeName(const QString& name) { return platform::isPlainFileName(name) && !name.contains(QLatin1Char('\\')); }

QString hexCode(uint32_t code) { return QStringLiteral("%1").arg(code, 8, 16, QLatin1Char('0')).toUpper(); }

// The message of an attribute read that failed: the file cannot be copied as known.
QString infoFailure(uint32_t code) { return QStringLiteral("AFCFileInfoOpen failed with error 0x") + hexCode(code); }

QString withoutFirst(const QString& text, const QString& part)
{
    QString result = text;
    const int at = part.isEmpty() ? -1 : result.indexOf(part, 0, Qt::CaseInsensitive);
    if (at >= 0)
        result.remove(at, part.size());
    return result;
}

}  // namespace

QString logCaption(const QString& text)
{
    // Names come from outside: a line break or other control character in one is written
    // escaped, so that a name cannot make a log line of its own.
    QString shown;
    shown.reserve(text.size());
    for (const QChar c : text) {
        const ushort u = c.unicode();
        if (u < 0x20 || (u >= 0x7F && u <= 0x9F))
            shown += QStringLiteral("\\x%1").arg(u, 2, 16, QLatin1Char('0'));
        else if (u == 0x2028 || u == 0x2029)
            shown += QStringLiteral("\\u%1").arg(u, 4, 16, QLatin1Char('0'));
        else
            shown += c;
    }
    return QTime::currentTime().toString(QStringLiteral("HH:mm:ss")) + QStringLiteral("   ") + shown;
}

QString transferRefusal(bool connected, TAMoblieDevice* device, int* icon)
{
    if (!connected || !device) {
        *icon = kIconWarning;
        return QStringLiteral("还没有和手机建立连接");
    }
    if (device->JailBreakedStatus() != jbsTrue) {
        *icon = kIconUseManual;
        return QStringLiteral("未越狱设备请先备份手机，再【从备份导入】，方法请查看帮助！");
    }
    return QString();
}

TQQTransfer::TQQTransfer(TAMoblieDevice* device, TransferCallbacks callbacks)
    : FDevice(device),
      FCallbacks(std::move(callbacks))
{}

TQQTransfer::~TQQTransfer() = default;

void TQQTransfer::pump()
{
    // Window messages are processed every few tens of milliseconds: often enough for a
    // responsive window, rarely enough not to slow the copy of many small pieces.
    if (FLastPump.isValid() && FLastPump.elapsed() < kPumpIntervalMs)
        return;
    platform::pumpEvents();
    FLastPump.start();
}

void TQQTransfer::log(const QString& text, int icon) const
{
    if (FCallbacks.log)
        FCallbacks.log(text, icon);
}

TransferOutcome TQQTransfer::Run(const QString& transferRoot, const QString& name)
{
    FComplete = true;
    TransferOutcome outcome = TransferOutcome::Complete;
    try {
        QDir().mkpath(transferRoot);
        const QString app = SearchWX();
        if (app.size() <= 7) {
            log(QStringLiteral("检测不到您的手机里安装了QQ"), kIconWarning);
            outcome = TransferOutcome::NoQQ;
        } else {
            const QString target = platform::joinPath(transferRoot, name);
            QDir().mkpath(target);
            FFolders.setTarget(target);
            FDocumentsPrefix = app + QStringLiteral("/Documents/");
            DloadDirectory(app + QStringLiteral("/Documents/"), target + QStringLiteral("/"), FolderLevel::Top);
            DloadDirectory(app + QStringLiteral("/Library/Caches/"), target + QStringLiteral("/Library/Caches/"),
                           FolderLevel::Top);
        }
    } catch (const std::exception& e) {
        log(QString::fromUtf8(e.what()), kIconFileFailed);
        FComplete = false;
    }
    if (FComplete) {
        log(QStringLiteral("传输结束！！！"), kIconDone);
    } else {
        log(QStringLiteral("传输结束，但好像传输不完整！！！"), kIconWarning);
        outcome = TransferOutcome::Incomplete;
    }
    return outcome;
}

TransferOutcome TQQTransfer::RunReplacing(const QString& transferRoot, const QString& name)
{
    TFolderReplacement place(transferRoot, name);
    const TransferOutcome outcome = Run(transferRoot, QFileInfo(place.building()).fileName());
    if (outcome == TransferOutcome::NoQQ) {
        place.abandon();
        return outcome;
    }
    QString error;
    if (!place.commit(&error)) {
        log(error, kIconWarning);
        return TransferOutcome::Incomplete;
    }
    return outcome;
}

QString TQQTransfer::SearchWX()
{
    // Phones since iOS 8 have no app folder here: its listing fails with nothing listed,
    // and the containers are searched. A listing that stopped short is searched as far as
    // it went; either way a failure here only narrows the search.
    QStringList apps;
    static_cast<void>(FDevice->GetDirectories(kApplications, apps));
    platform::pumpEvents();
    QString found;
    for (const QString& app : apps) {
        if (!safeName(app))
            continue;
        QStringList inside;
        if (FDevice->GetDirectories(kApplications + app, inside) != 0 && inside.isEmpty())
            continue;  // an app folder that cannot be read holds no QQ that can be copied
        for (const QString& entry : inside) {
            if (entry.compare(QLatin1String("QQ.app"), Qt::CaseInsensitive) == 0) {
                found = kApplications + app;
                break;
            }
        }
        if (!found.isEmpty())
            break;
    }
    if (found.isEmpty())
        found = searchContainers();
    platform::pumpEvents();
    return found;
}

QString TQQTransfer::searchContainers()
{
    // A containers folder that cannot be listed has no QQ container that can be read.
    QStringList containers;
    if (FDevice->GetDirectories(kDataContainers, containers) != 0 && containers.isEmpty())
        return QString();
    for (const QString& container : containers) {
        if (!safeName(container))
            continue;
        const QString folder = kDataContainers + container;
        if (containerIdentifier(folder) == QLatin1String(kQQIdentifier)) {
            log(QStringLiteral("QQ数据容器：") + folder, kIconDetail);
            return folder;
        }
        pump();
    }
    return QString();
}

QString TQQTransfer::containerIdentifier(const QString& folder)
{
    QByteArray bytes;
    try {
        TAMobileDeviceFileStream stream(FDevice, folder + kContainerMetadata, 2);
        char piece[4096];
        for (int32_t got; bytes.size() < kMaxMetadataBytes && (got = stream.Read(piece, sizeof piece)) > 0;)
            bytes.append(piece, got);
    } catch (const std::exception&) {
        return QString();  // no record (not an app's container), or unreadable: not QQ's
    }
    plist_t root = nullptr;
    plist_from_memory(bytes.constData(), static_cast<uint32_t>(bytes.size()), &root);
    QString identifier;
    plist_t item =
        root && plist_get_node_type(root) == PLIST_DICT ? plist_dict_get_item(root, "MCMMetadataIdentifier") : nullptr;
    if (item && plist_get_node_type(item) == PLIST_STRING) {
        uint64_t length = 0;
        const char* text = plist_get_string_ptr(item, &length);
        identifier = QString::fromUtf8(text, static_cast<int>(length));
    }
    if (root)
        plist_free(root);
    return identifier;
}

void TQQTransfer::skip(const QString& devicePath, const QString& reason)
{
    log(devicePath + QStringLiteral("  ") + reason, kIconFileFailed);
    FComplete = false;
}

void TQQTransfer::DloadDirectory(const QString& deviceFolder, const QString& pcFolder, FolderLevel level)
{
    if (level == FolderLevel::Top) {
        FRemoteRoot = deviceFolder;
        QString reason;
        if (!FFolders.makeInside(pcFolder, &reason)) {
            skip(deviceFolder, reason);
            return;
        }
    }
    const QString folder = TAMoblieDevice::FillPath(QStringLiteral("/"), deviceFolder);
    const QString root = TAMoblieDevice::FillPath(QStringLiteral("/"), FRemoteRoot);
    const QString base = folder == QLatin1String("/") ? QString() : folder;
    // The PC twin of a device path below the remote root; every component was checked.
    auto pcPathOf = [&](const QString& devicePath) {
        return QDir::cleanPath(pcFolder + QLatin1Char('/') + devicePath.mid(root.size()));
    };

    // One listing serves the subfolders, then the files, each in listing order.
    QVector<TDeviceEntry> entries;
    // A folder the phone did not list (it went away) is not copied: the transfer is incomplete.
    if (FDevice->GetEntries(folder, entries) != 0)
        FComplete = false;
    for (const TDeviceEntry& entry : entries) {
        if (!entry.IsDirectory)
            continue;
        const QString devicePath = base + QLatin1Char('/') + entry.Name;
        if (!safeName(entry.Name)) {
            skip(devicePath, QStringLiteral("名称不能用作目录名，未复制"));
            continue;
        }
        // A link is not followed: it could lead back up the tree or out of the app's folder.
        if (entry.st_ifmt.trimmed() == QLatin1String("S_IFLNK")) {
            skip(devicePath, QStringLiteral("是目录链接，未复制"));
            continue;
        }
        // The folder is made only once it is known to stay inside the transfer folder.
        QString reason;
        if (!FFolders.makeInside(pcPathOf(devicePath), &reason)) {
            skip(devicePath, reason);
            continue;
        }
        DloadDirectory(devicePath, pcFolder, FolderLevel::Below);
    }

    // The files, each in turn; the next one to copy is opened while one is being written.
    auto copied = [](const TDeviceEntry& entry) {
        return !entry.IsDirectory && entry.InfoError == 0 && safeName(entry.Name);
    };
    for (int i = 0; i < entries.size(); ++i) {
        const TDeviceEntry& entry = entries[i];
        if (entry.IsDirectory)
            continue;
        const QString devicePath = base + QLatin1Char('/') + entry.Name;
        if (!safeName(entry.Name)) {
            skip(devicePath, QStringLiteral("名称不能用作文件名，未复制"));
            continue;
        }
        // Attributes that could not be read: neither its kind nor its size is known.
        if (entry.InfoError != 0) {
            skip(devicePath, infoFailure(entry.InfoError));
            continue;
        }
        if (FCallbacks.connected && !FCallbacks.connected()) {
            FComplete = false;  // the phone went away: the files left are not copied
            break;
        }
        int next = i + 1;
        while (next < entries.size() && !copied(entries[next]))
            ++next;
        FAheadPath = next < entries.size() ? base + QLatin1Char('/') + entries[next].Name : QString();
        copyFile(devicePath, pcPathOf(devicePath), entry.Size);
    }
    FAheadPath.clear();
    dropAhead();
}

std::unique_ptr<TAMobileDeviceFileStream> TQQTransfer::openFile(const QString& s)
{
    if (FOpenedPath == s && (FOpened || !FOpenError.isEmpty())) {
        std::unique_ptr<TAMobileDeviceFileStream> stream = std::move(FOpened);
        const QString error = FOpenError;
        dropAhead();
        if (!stream)
            raise(error);
        return stream;
    }
    dropAhead();
    return std::make_unique<TAMobileDeviceFileStream>(FDevice, s, 2);
}

void TQQTransfer::openAhead(const QString& s)
{
    dropAhead();
    FOpenedPath = s;
    try {
        FOpened = std::make_unique<TAMobileDeviceFileStream>(FDevice, s, 2);
    } catch (const std::exception& e) {
        FOpenError = QString::fromUtf8(e.what());
    }
}

void TQQTransfer::dropAhead()
{
    FOpened.reset();
    FOpenedPath.clear();
    FOpenError.clear();
}

bool TQQTransfer::Dfile(const QString& devicePath, const QString& pcPath)
{
    FAheadPath.clear();
    const TDeviceEntry entry = FDevice->GetEntry(devicePath);
    if (entry.InfoError != 0) {
        skip(devicePath, infoFailure(entry.InfoError));
        return false;
    }
    return copyFile(devicePath, pcPath, entry.Size);
}

bool TQQTransfer::copyFile(const QString& s, const QString& t, qint64 size)
{
    bool copied = false;
    // The copy goes to a temporary file beside t that replaces t only when complete, so a
    // failed copy never leaves a truncated file, nor destroys an earlier copy of it. The
    // rename replaces a link at t itself: nothing is written through it.
    TPartFile out(t);
    try {
        QString reason;
        if (!FFolders.makeInside(QFileInfo(t).absolutePath(), &reason))
            raise(reason);
        if (!out.open())
            raise(out.errorString());
        pump();
        const std::unique_ptr<TAMobileDeviceFileStream> opened = openFile(s);
        if (!FAheadPath.isEmpty())
            openAhead(FAheadPath);
        TAMobileDeviceFileStream& stream = *opened;
        stream.setOnProgressStep([this](TAMobileDeviceHandleStream*, uint32_t step) {
            if (FCallbacks.progressStep)
                FCallbacks.progressStep(step);
            pump();
        });
        if (FCallbacks.fileStarted)
            FCallbacks.fileStarted(size);
        stream.SetPosition(0);
        // Pieces are read one after another into a block, which is written when full. The
        // file is read to its end as the phone has it (a read of 0 bytes), not only as far
        // as the size listed: a file still being written may have grown since.
        qint64 used = 0;
        for (;;) {
            const int32_t got = stream.Read(FBlock.data() + used, kPieceSize);
            used += got;
            if (got == 0 || used + kPieceSize > static_cast<qint64>(FBlock.size())) {
                if (used > 0 && !out.write(FBlock.data(), used))
                    raise(out.errorString());
                used = 0;
            }
            if (got == 0)
                break;
        }
        if (!out.commit())
            raise(out.errorString());
        log(withoutFirst(s, FDocumentsPrefix), kIconFileCopied);
        pump();
        copied = true;
    } catch (const std::exception& e) {
        log(s + QStringLiteral("  ") + QString::fromUtf8(e.what()), kIconFileFailed);
        FComplete = false;
    }
    if (FCallbacks.fileEnded)
        FCallbacks.fileEnded();
    return copied;
}

}  // namespace device
