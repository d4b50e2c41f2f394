/*
 * Makes a phone backup over libimobiledevice's mobilebackup2 service, with this computer storing
 * the files. run connects and reads device values, checks free space, then starts the
 * notification, file and backup services and takes the phone's sync lock. Next it prepares a
 * staging folder (hard links of the last good backup for an incremental run), writes Info.plist
 * and requests the backup; exchange then answers the phone's requests until the phone reports its
 * result. Every path the phone names is kept inside the staging folder, which replaces the backup
 * folder only after a reported success.
 */
#include "device/PhoneBackup.h"

#include "core/Settings.h"
#include "device/PartFile.h"
#include "device/QQTransfer.h"
#include "device/TargetFolder.h"
#include "platform/Paths.h"

#include <libimobiledevice/afc.h>
#include <libimobiledevice/libimobiledevice.h>
#include <libimobiledevice/lockdown.h>
#include <libimobiledevice/mobilebackup2.h>
#include <libimobiledevice/notification_proxy.h>
#include <plist/plist.h>

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QThread>
#include <QUuid>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <vector>

namespace device {
namespace {

// The label this host gives lockdown when it opens a session.
constexpr const char* kLabel = "Chatvane";
// The file-data framing of the backup service: a block of file data, the end of a file,
// and the errors of the host (sending) and of the phone (its file is not good).
constexpr char kCodeSuccess = 0x00;
constexpr char kCodeErrorLocal = 0x06;
constexpr char kCodeErrorRemote = 0x0B;
constexpr char kCodeFileData = 0x0C;
// The largest block of data sent or read at once.
constexpr uint32_t kBlockSize = 32768;
// Caps the name lengths the phone sends, so a bad length cannot cause a huge allocation.
constexpr uint32_t kMaxNameLength = 4096;
// Below this much free space no backup is started.
constexpr qint64 kMinFreeBytes = 64LL * 1024 * 1024;
// The sync lock: tries, and the pause between them.
constexpr int kLockAttempts = 50;
constexpr int kLockWaitMs = 200;
// A receive that gives nothing back sooner than this found the connection closed (a
// silent phone keeps a receive waiting for its whole timeout).
constexpr qint64 kClosedIfSoonerMs = 1000;
// Seconds between 1970 and 2001, the epoch of property list dates.
constexpr int64_t kMacEpoch = 978307200;

// Hidden folders beside <backups>/<udid>: for udid "abc", these are ".abc.partial" and ".abc.old".
// connect refuses a UDID that starts with '.', so no phone's own folder can take either name.
QString stagingName(const QString& udid) { return QLatin1Char('.') + udid + QStringLiteral(".partial"); }
QString oldName(const QString& udid) { return QLatin1Char('.') + udid + QStringLiteral(".old"); }

QString plistString(plist_t node)
{
    // A missing or non-string node gives an empty string.
    if (!node || plist_get_node_type(node) != PLIST_STRING)
        return QString();
    char* text = nullptr;
    plist_get_string_val(node, &text);
    const QString value = QString::fromUtf8(text ? text : "");
    free(text);
    return value;
}

struct PlistFree {
    void operator()(plist_t p) const { plist_free(p); }
};
using Plist = std::unique_ptr<void, PlistFree>;

// Free bytes for an unprivileged user in `folder`, or -1.
qint64 freeBytes(const QString& folder)
{
    struct statvfs fs {};
    if (::statvfs(QFile::encodeName(folder).constData(), &fs) != 0)
        return -1;
    // f_bavail counts the blocks free to unprivileged users and f_frsize gives their size; both
    // are widened before multiplying so that large disks do not overflow.
    return static_cast<qint64>(fs.f_bavail) * static_cast<qint64>(fs.f_frsize);
}

QString sizeText(qint64 bytes)
{
    // For example, 1,610,612,736 bytes gives "1.5 GB" and 52,428,800 gives "50.0 MB".
    if (bytes >= 1024LL * 1024 * 1024)
        return QString::number(bytes / (1024.0 * 1024 * 1024), 'f', 1) + QStringLiteral(" GB");
    return QString::number(bytes / (1024.0 * 1024), 'f', 1) + QStringLiteral(" MB");
}

// Removes a file, a link or a folder tree at `path` (links are removed, never followed).
// True when nothing is there afterwards.
bool removeAll(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat st {};
    // lstat examines a link itself rather than its target. Nothing at the path counts as success.
    if (::lstat(name.constData(), &st) != 0)
        return errno == ENOENT;
    if (S_ISDIR(st.st_mode))
        return QDir(path).removeRecursively();
    return ::unlink(name.constData()) == 0 || errno == ENOENT;
}

// Links (or, across file systems, copies) every regular file of `from` into `to`, with
// the folders between: the staging folder starts as the last good backup without
// costing its size again. Links are left out.
bool linkTree(const QString& from, const QString& to)
{
    if (!QDir().mkpath(to))
        return false;
    QDirIterator it(from, QDir::Files | QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info = it.fileInfo();
        // mid keeps the leading '/', so from/a/b.db maps to to/a/b.db.
        const QString target = to + path.mid(from.size());
        if (info.isSymLink())
            continue;
        if (info.isDir()) {
            if (!QDir().mkpath(target))
                return false;
        } else if (info.isFile()) {
            // The hard links share data with the last backup. That backup stays intact because
            // staged files are replaced through TPartFile's rename or removed, never written in
            // place. Where linking fails, the file is copied.
            if (::link(QFile::encodeName(path).constData(), QFile::encodeName(target).constData()) != 0
                && !QFile::copy(path, target))
                return false;
        }
    }
    return true;
}

// Folders the phone made inside the backup (hosts create them on request).
bool isLink(const QString& path)
{
    struct stat st {};
    // lstat does not follow a final link, so this is true only for the link itself.
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISLNK(st.st_mode);
}

}  // namespace

QString phoneBackupsFolder()
{
    const QString set =
        core::settings().readString(QLatin1String(core::keys::Global), QLatin1String(kPhoneBackupsKey), QString());
    // A non-blank setting wins; otherwise the folder lies under the user's generic data location.
    if (!set.trimmed().isEmpty())
        return set;
    return platform::joinPath(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation),
                              QStringLiteral("Chatvane/Backups"));
}

bool phonePathInside(const QString& udid, const QString& phonePath, QStringList* parts)
{
    QStringList split;
    // The phone names paths as <udid>/...; the first part must be this phone's UDID and is
    // dropped. With udid "abc", the path "abc/Manifest.db" gives ["Manifest.db"].
    if (udid.isEmpty() || !splitPhonePath(phonePath, &split) || split.first() != udid)
        return false;
    split.removeFirst();
    *parts = split;
    return true;
}

QString phoneErrorMessage(qint64 code, const QString& description)
{
    QString text;
    switch (code) {
    case 105:
        text = QStringLiteral("电脑上的空间不足，手机停止了备份");
        break;
    case 208:
        text = QStringLiteral("手机上的备份被取消");
        break;
    default:
        text = QStringLiteral("手机报告备份失败（错误码 %1）").arg(code);
        break;
    }
    // The phone's description, trimmed, follows the fixed text when there is one: code 105 with
    // "disk full" gives the space text, then "：disk full".
    if (!description.trimmed().isEmpty())
        text += QStringLiteral("：") + description.trimmed();
    return text;
}

namespace {

class BackupHost {
public:
    BackupHost(const PhoneBackupOptions& options, const PhoneBackupCallbacks& callbacks)
        : FOptions(options),
          FCallbacks(callbacks)
    {}
    ~BackupHost() { close(); }

    PhoneBackupResult run();

private:
    // Connection and sync lock.
    bool connect();
    void readDeviceValues();
    bool startServices();
    void postNotification(const char* name);
    bool takeSyncLock();
    void close();

    // The staging folder.
    bool prepareStage();
    bool writeInfoPlist();
    bool snapshotFinished() const;
    bool replaceBackup();

    // The exchange.
    bool exchange();
    bool handle(const QString& name, plist_t message);
    void sendFiles(plist_t message);
    bool sendFile(const QString& phonePath, plist_t* errors);
    bool receiveFiles(plist_t message);
    void listFolder(plist_t message);
    void makeFolder(plist_t message);
    void moveItems(plist_t message);
    void removeItems(plist_t message);
    void copyItem(plist_t message);
    void freeSpace();
    void status(int code, const QString& text, plist_t data = nullptr);
    void readProgress(plist_t message, uint32_t index);

    // Raw data from the phone.
    bool receiveExact(char* data, uint32_t length);
    bool receiveLength(uint32_t* value);
    bool sendExact(const char* data, uint32_t length);

    // Where a path the phone names lies in the staging folder; false (and an error logged)
    // when it would lie outside the backup.
    bool local(const QString& phonePath, QString* path);
    bool makeParent(const QString& path, QString* reason);

    // True for either a cancel from the phone (FStopRequested) or the caller's flag.
    bool stopped() const { return FStopRequested || (FCallbacks.stop && FCallbacks.stop->load()); }
    void log(const QString& text, int icon) const
    {
        if (FCallbacks.log)
            FCallbacks.log(text, icon);
    }
    void report() const
    {
        if (FCallbacks.progress)
            FCallbacks.progress(FProgress);
    }
    // Keeps only the first message, so a later failure that follows from the first cannot replace
    // its text. It returns false so callers can return its result directly.
    bool fail(const QString& message)
    {
        if (FMessage.isEmpty())
            FMessage = message;
        return false;
    }

    PhoneBackupOptions FOptions;
    PhoneBackupCallbacks FCallbacks;
    PhoneBackupResult FResult;
    QString FMessage;
    PhoneBackupProgress FProgress;

    idevice_t FDevice = nullptr;
    lockdownd_client_t FLockdown = nullptr;
    np_client_t FNotifications = nullptr;
    afc_client_t FAfc = nullptr;
    uint64_t FLockFile = 0;
    bool FLocked = false;
    mobilebackup2_client_t FBackup = nullptr;

    QString FUdid;
    QString FFolder;  // <backups>/<udid>
    QString FStage;   // <backups>/.<udid>.partial
    TTargetFolder FStageFolders;
    // 4 length bytes and 1 code byte come before each block of data, so the buffer is one block
    // plus 5.
    std::vector<char> FBuffer = std::vector<char>(kBlockSize + 5);

    // From lockdown, for Info.plist.
    QString FDeviceName, FProductType, FProductVersion, FBuildVersion, FSerial, FIccid, FImei, FMeid, FPhoneNumber;

    bool FDone = false;          // the phone sent its last message
    bool FPhoneOk = false;       // its ErrorCode was 0
    std::atomic<bool> FStopRequested{false};  // the phone asked to cancel (notification)
};

// Runs when the phone posts an observed notification. Only a sync cancel request is acted on, by
// setting the atomic flag that stopped() reads.
void notificationArrived(const char* notification, void* user)
{
    if (notification && std::strcmp(notification, NP_SYNC_CANCEL_REQUEST) == 0)
        static_cast<std::atomic<bool>*>(user)->store(true);
}

bool BackupHost::connect()
{
    const QByteArray wanted = FOptions.udid.toUtf8();
    // An empty UDID asks for the first phone that usbmux finds.
    if (idevice_new_with_options(&FDevice, wanted.isEmpty() ? nullptr : wanted.constData(), IDEVICE_LOOKUP_USBMUX)
            != IDEVICE_E_SUCCESS
        || !FDevice)
        return fail(FOptions.udid.isEmpty() ? QStringLiteral("还没有和手机建立连接")
                                            : QStringLiteral("找不到这台手机：") + FOptions.udid);
    char* udid = nullptr;
    idevice_get_udid(FDevice, &udid);
    FUdid = QString::fromUtf8(udid ? udid : "");
    free(udid);
    // The UDID names the backup folder: it must be a plain name.
    if (!platform::isPlainFileName(FUdid) || FUdid.startsWith(QLatin1Char('.')))
        return fail(QStringLiteral("手机的标识不能用作目录名"));
    // The handshake fails until the phone trusts this computer, hence the hint in the message.
    const lockdownd_error_t result = lockdownd_client_new_with_handshake(FDevice, &FLockdown, kLabel);
    if (result != LOCKDOWN_E_SUCCESS)
        return fail(QStringLiteral("无法和手机建立会话（请在手机上点“信任”后重试，错误 %1）").arg(result));
    return true;
}

void BackupHost::readDeviceValues()
{
    const auto value = [this](const char* domain, const char* key) {
        plist_t node = nullptr;
        lockdownd_get_value(FLockdown, domain, key, &node);
        return Plist(node);
    };
    FDeviceName = plistString(value(nullptr, "DeviceName").get());
    FProductType = plistString(value(nullptr, "ProductType").get());
    FProductVersion = plistString(value(nullptr, "ProductVersion").get());
    FBuildVersion = plistString(value(nullptr, "BuildVersion").get());
    FSerial = plistString(value(nullptr, "SerialNumber").get());
    FIccid = plistString(value(nullptr, "IntegratedCircuitCardIdentity").get());
    FImei = plistString(value(nullptr, "InternationalMobileEquipmentIdentity").get());
    FMeid = plistString(value(nullptr, "MobileEquipmentIdentifier").get());
    FPhoneNumber = plistString(value(nullptr, "PhoneNumber").get());
    // WillEncrypt in the backup domain tells whether the phone will encrypt; a missing or
    // non-boolean value counts as not encrypted.
    const Plist encrypt = value("com.apple.mobile.backup", "WillEncrypt");
    uint8_t on = 0;
    if (encrypt && plist_get_node_type(encrypt.get()) == PLIST_BOOLEAN)
        plist_get_bool_val(encrypt.get(), &on);
    FResult.encrypted = on != 0;
}

bool BackupHost::startServices()
{
    lockdownd_service_descriptor_t service = nullptr;
    // The phone's notifications: it may ask the computer to cancel the sync.
    if (lockdownd_start_service(FLockdown, NP_SERVICE_NAME, &service) == LOCKDOWN_E_SUCCESS && service
        && service->port) {
        if (np_client_new(FDevice, service, &FNotifications) == NP_E_SUCCESS) {
            np_set_notify_callback(FNotifications, notificationArrived, &FStopRequested);
            const char* observed[] = {NP_SYNC_CANCEL_REQUEST, NP_SYNC_SUSPEND_REQUEST, NP_SYNC_RESUME_REQUEST,
                                      NP_BACKUP_DOMAIN_CHANGED, nullptr};
            np_observe_notifications(FNotifications, observed);
        }
    }
    lockdownd_service_descriptor_free(service);
    service = nullptr;
    // Without the notification proxy, a cancel on the phone could not be heard, so the run stops
    // here.
    if (!FNotifications)
        return fail(QStringLiteral("无法启动手机的通知服务"));
    // The file service, for the sync lock.
    if (lockdownd_start_service(FLockdown, AFC_SERVICE_NAME, &service) == LOCKDOWN_E_SUCCESS && service
        && service->port)
        afc_client_new(FDevice, service, &FAfc);
    lockdownd_service_descriptor_free(service);
    service = nullptr;
    if (!FAfc)
        return fail(QStringLiteral("无法启动手机的文件服务"));
    // The backup service, with the escrow bag of the pair record when it holds one (a
    // locked phone refuses the service without it).
    lockdownd_error_t started = lockdownd_start_service_with_escrow_bag(FLockdown, MOBILEBACKUP2_SERVICE_NAME, &service);
    // This error means the escrow bag could not be used, so the service is started again without
    // it.
    if (started == LOCKDOWN_E_INVALID_CONF) {
        lockdownd_service_descriptor_free(service);
        service = nullptr;
        started = lockdownd_start_service(FLockdown, MOBILEBACKUP2_SERVICE_NAME, &service);
    }
    if (started == LOCKDOWN_E_SUCCESS && service && service->port)
        mobilebackup2_client_new(FDevice, service, &FBackup);
    lockdownd_service_descriptor_free(service);
    if (!FBackup)
        return fail(QStringLiteral("无法启动手机的备份服务（错误 %1）").arg(started));
    // The lockdown session is freed once the services run; each later notification opens its own
    // session in postNotification.
    lockdownd_client_free(FLockdown);
    FLockdown = nullptr;
    // The host offers versions 2.0 and 2.1; the version the phone picks (remote) is not used
    // further.
    double versions[2] = {2.0, 2.1};
    double remote = 0;
    if (mobilebackup2_version_exchange(FBackup, versions, 2, &remote) != MOBILEBACKUP2_E_SUCCESS)
        return fail(QStringLiteral("手机的备份服务版本不受支持"));
    return true;
}

void BackupHost::postNotification(const char* name)
{
    // Each through a session and a proxy of its own, as hosts post them: the backup holds
    // no lockdown session open while it runs.
    lockdownd_client_t lockdown = nullptr;
    // A failed session is ignored; notifications are posted on a best-effort basis.
    if (lockdownd_client_new_with_handshake(FDevice, &lockdown, kLabel) != LOCKDOWN_E_SUCCESS)
        return;
    lockdownd_service_descriptor_t service = nullptr;
    if (lockdownd_start_service(lockdown, NP_SERVICE_NAME, &service) == LOCKDOWN_E_SUCCESS && service
        && service->port) {
        np_client_t np = nullptr;
        if (np_client_new(FDevice, service, &np) == NP_E_SUCCESS) {
            np_post_notification(np, name);
            np_client_free(np);
        }
    }
    lockdownd_service_descriptor_free(service);
    lockdownd_client_free(lockdown);
}

bool BackupHost::takeSyncLock()
{
    // Order: announce the sync, open the lock file, request the lock, then try an exclusive lock
    // at most 50 times, 200 ms apart (about 10 seconds), unless a stop comes first.
    postNotification(NP_SYNC_WILL_START);
    const afc_error_t opened = afc_file_open(FAfc, "/com.apple.itunes.lock_sync", AFC_FOPEN_RW, &FLockFile);
    if (opened != AFC_E_SUCCESS || !FLockFile) {
        FLockFile = 0;
        return fail(QStringLiteral("无法打开手机上的同步锁文件（错误 %1）").arg(opened));
    }
    postNotification(NP_SYNC_LOCK_REQUEST);
    for (int i = 0; i < kLockAttempts && !stopped(); ++i) {
        const afc_error_t result = afc_file_lock(FAfc, FLockFile, AFC_LOCK_EX);
        if (result == AFC_E_SUCCESS) {
            FLocked = true;
            postNotification(NP_SYNC_DID_START);
            return true;
        }
        // Any error other than the lock being held fails at once.
        if (result != AFC_E_OP_WOULD_BLOCK)
            return fail(QStringLiteral("无法锁定手机的同步（错误 %1）").arg(result));
        QThread::msleep(kLockWaitMs);
    }
    return fail(stopped() ? QStringLiteral("备份已停止") : QStringLiteral("手机正在和别的程序同步，请稍后再试"));
}

void BackupHost::close()
{
    // Freeing the backup client tells the phone (DLMessageDisconnect).
    if (FBackup)
        mobilebackup2_client_free(FBackup);
    // Each handle is nulled once freed, so the close in run and the one in the destructor can
    // follow each other.
    FBackup = nullptr;
    if (FLockFile) {
        // The lock is released, and did-finish posted, only when the lock was actually taken;
        // opening the lock file alone does not count.
        if (FLocked)
            afc_file_lock(FAfc, FLockFile, AFC_LOCK_UN);
        afc_file_close(FAfc, FLockFile);
        FLockFile = 0;
        if (FLocked)
            postNotification(NP_SYNC_DID_FINISH);
        FLocked = false;
    }
    if (FAfc)
        afc_client_free(FAfc);
    FAfc = nullptr;
    if (FNotifications)
        np_client_free(FNotifications);
    FNotifications = nullptr;
    if (FLockdown)
        lockdownd_client_free(FLockdown);
    FLockdown = nullptr;
    if (FDevice)
        idevice_free(FDevice);
    FDevice = nullptr;
}

bool BackupHost::prepareStage()
{
    const QString root = FOptions.backupsFolder;
    if (!QDir().mkpath(root))
        return fail(QStringLiteral("无法创建备份目录：") + root);
    FFolder = platform::joinPath(root, FUdid);
    FStage = platform::joinPath(root, stagingName(FUdid));
    const QString old = platform::joinPath(root, oldName(FUdid));
    // An earlier run that stopped between its two renames left the good backup as ".old".
    if (!QFileInfo::exists(FFolder) && QFileInfo(old).isDir())
        QDir().rename(old, FFolder);
    // Any .old still left here is stale: either it was renamed back just above, or a current
    // backup folder already exists beside it.
    removeAll(old);
    // A .partial left by a stopped run must be cleared; otherwise the run cannot start.
    if (!removeAll(FStage))
        return fail(QStringLiteral("无法清理上次未完成的备份：") + FStage);
    if (isLink(FFolder))
        return fail(QStringLiteral("备份目录是链接，不能使用：") + FFolder);
    const bool previous = QFileInfo::exists(platform::joinPath(FFolder, QStringLiteral("Status.plist")))
                          && QFileInfo::exists(platform::joinPath(FFolder, QStringLiteral("Manifest.plist")));
    // The run is incremental only when the last backup has both Status.plist and Manifest.plist
    // and the caller did not ask for a full one. Otherwise the stage starts empty and run sends
    // ForceFullBackup.
    FResult.incremental = previous && !FOptions.full;
    if (FResult.incremental) {
        if (!linkTree(FFolder, FStage))
            return fail(QStringLiteral("无法准备备份目录：") + FStage);
    } else if (!QDir().mkpath(FStage)) {
        return fail(QStringLiteral("无法创建备份目录：") + FStage);
    }
    // From here on, FStageFolders creates folders only inside the stage.
    FStageFolders.setTarget(FStage);
    return true;
}

bool BackupHost::writeInfoPlist()
{
    plist_t info = plist_new_dict();
    const auto set = [info](const char* key, const QString& value) {
        // Empty values are left out of the dictionary rather than written as empty strings.
        if (!value.isEmpty())
            plist_dict_set_item(info, key, plist_new_string(value.toUtf8().constData()));
    };
    set("Build Version", FBuildVersion);
    set("Device Name", FDeviceName);
    set("Display Name", FDeviceName);
    set("GUID", QUuid::createUuid().toString(QUuid::WithoutBraces).remove(QLatin1Char('-')).toUpper());
    set("ICCID", FIccid);
    set("IMEI", FImei);
    set("MEID", FMeid);
    set("Phone Number", FPhoneNumber);
    plist_dict_set_item(info, "Installed Applications", plist_new_array());
    // Property list dates count seconds since 2001, hence kMacEpoch is subtracted.
    plist_dict_set_item(info, "Last Backup Date",
                        plist_new_date(static_cast<int32_t>(QDateTime::currentSecsSinceEpoch() - kMacEpoch), 0));
    set("Product Type", FProductType);
    set("Product Version", FProductVersion);
    set("Serial Number", FSerial);
    set("Target Identifier", FUdid);
    set("Target Type", QStringLiteral("Device"));
    set("Unique Identifier", FUdid.toUpper());
    set("iTunes Version", QStringLiteral("10.0.1"));
    char* xml = nullptr;
    uint32_t length = 0;
    plist_to_xml(info, &xml, &length);
    plist_free(info);
    TPartFile out(platform::joinPath(FStage, QStringLiteral("Info.plist")));
    // The short-circuit stops at the first step that fails, and errorString then holds that step's
    // text.
    const bool written = xml && out.open() && out.write(xml, length) && out.commit();
    free(xml);
    return written || fail(QStringLiteral("无法写入 Info.plist：") + out.errorString());
}

bool BackupHost::snapshotFinished() const
{
    QFile file(platform::joinPath(FStage, QStringLiteral("Status.plist")));
    // A Status.plist over 1 MiB is not read and counts as unfinished.
    if (!file.open(QIODevice::ReadOnly) || file.size() > (1 << 20))
        return false;
    const QByteArray bytes = file.readAll();
    plist_t root = nullptr;
    plist_from_memory(bytes.constData(), static_cast<uint32_t>(bytes.size()), &root);
    const Plist owned(root);
    // True only when the plist is a dictionary whose SnapshotState string is "finished".
    return root && plist_get_node_type(root) == PLIST_DICT
           && plistString(plist_dict_get_item(root, "SnapshotState")) == QLatin1String("finished");
}

bool BackupHost::replaceBackup()
{
    const QString old = platform::joinPath(FOptions.backupsFolder, oldName(FUdid));
    const bool had = QFileInfo::exists(FFolder);
    if (had && !QDir().rename(FFolder, old))
        return fail(QStringLiteral("无法替换上次的备份：") + FFolder);
    if (!QDir().rename(FStage, FFolder)) {
        if (had)
            QDir().rename(old, FFolder);
        return fail(QStringLiteral("无法保存新的备份：") + FFolder);
    }
    removeAll(old);
    return true;
}

// Builds the path from the checked parts under FStage. The refusal is logged here, so each caller
// only has to answer the phone.
bool BackupHost::local(const QString& phonePath, QString* path)
{
    QStringList parts;
    if (!phonePathInside(FUdid, phonePath, &parts)) {
        log(phonePath + QStringLiteral("  路径不在备份目录内，已拒绝"), kIconFileFailed);
        return false;
    }
    *path = FStage + QLatin1Char('/') + parts.join(QLatin1Char('/'));
    return true;
}

bool BackupHost::makeParent(const QString& path, QString* reason)
{
    return FStageFolders.makeInside(QFileInfo(path).absolutePath(), reason);
}

void BackupHost::status(int code, const QString& text, plist_t data)
{
    // The status always carries a dictionary: when none is given, an empty one is made and then
    // freed.
    plist_t empty = data ? nullptr : plist_new_dict();
    const QByteArray utf8 = text.toUtf8();
    mobilebackup2_send_status_response(FBackup, code, text.isEmpty() ? nullptr : utf8.constData(), data ? data : empty);
    if (empty)
        plist_free(empty);
}

void BackupHost::readProgress(plist_t message, uint32_t index)
{
    plist_t node = plist_array_get_item(message, index);
    double percent = 0;
    if (node && plist_get_node_type(node) == PLIST_REAL) {
        plist_get_real_val(node, &percent);
        // A value out of range keeps the last percent, but progress is reported anyway.
        if (percent > 0 && percent <= 100)
            FProgress.percent = percent;
        report();
    }
}

bool BackupHost::receiveExact(char* data, uint32_t length)
{
    uint32_t got = 0;
    // idle measures the time since the last byte arrived; call measures one receive.
    QElapsedTimer idle;
    idle.start();
    while (got < length) {
        QElapsedTimer call;
        call.start();
        uint32_t received = 0;
        if (mobilebackup2_receive_raw(FBackup, data + got, length - got, &received) != MOBILEBACKUP2_E_SUCCESS)
            return fail(QStringLiteral("和手机的连接中断了"));
        // A zero-byte receive means a closed connection when it returned within a second, and a
        // timeout otherwise. Timeouts repeat until idleLimitMs passes without data or a stop is
        // asked for.
        if (received == 0) {
            if (call.elapsed() < kClosedIfSoonerMs)
                return fail(QStringLiteral("和手机的连接中断了"));
            if (idle.elapsed() > FOptions.idleLimitMs)
                return fail(QStringLiteral("手机长时间没有回应"));
            // A stop returns without a message; run then supplies the stop text.
            if (stopped())
                return false;
            continue;
        }
        got += received;
        idle.restart();
    }
    return true;
}

bool BackupHost::receiveLength(uint32_t* value)
{
    unsigned char bytes[4];
    if (!receiveExact(reinterpret_cast<char*>(bytes), 4))
        return false;
    *value = (uint32_t(bytes[0]) << 24) | (uint32_t(bytes[1]) << 16) | (uint32_t(bytes[2]) << 8) | bytes[3];
    return true;
}

bool BackupHost::sendExact(const char* data, uint32_t length)
{
    uint32_t sent = 0;
    // A zero length sends nothing and succeeds; otherwise the whole length must go out in one
    // call.
    if (length == 0 || (mobilebackup2_send_raw(FBackup, data, length, &sent) == MOBILEBACKUP2_E_SUCCESS && sent == length))
        return true;
    return fail(QStringLiteral("和手机的连接中断了"));
}

namespace {
// Big-endian, the inverse of receiveLength.
void putLength(char* at, uint32_t value)
{
    at[0] = static_cast<char>(value >> 24);
    at[1] = static_cast<char>(value >> 16);
    at[2] = static_cast<char>(value >> 8);
    at[3] = static_cast<char>(value);
}

// Errors are keyed by the phone's path, each entry with its text and code, for the multi-status
// reply.
void addFileError(plist_t* errors, const QString& path, int code, const QString& text)
{
    if (!*errors)
        *errors = plist_new_dict();
    plist_t entry = plist_new_dict();
    plist_dict_set_item(entry, "DLFileErrorString", plist_new_string(text.toUtf8().constData()));
    plist_dict_set_item(entry, "DLFileErrorCode", plist_new_uint(static_cast<uint64_t>(static_cast<int64_t>(code))));
    plist_dict_set_item(*errors, path.toUtf8().constData(), entry);
}
}  // namespace

bool BackupHost::sendFile(const QString& phonePath, plist_t* errors)
{
    // The path, then the file in blocks, then the end; a file that cannot be given is
    // answered with the error code and its text, which ends the batch.
    const QByteArray name = phonePath.toUtf8();
    char head[5];
    putLength(head, static_cast<uint32_t>(name.size()));
    // The name goes out before the file is checked, so even a refused path gets its framed answer.
    if (!sendExact(head, 4) || !sendExact(name.constData(), static_cast<uint32_t>(name.size())))
        return false;
    QString path;
    QFile file;
    QString problem;
    if (!local(phonePath, &path))
        problem = QStringLiteral("Path outside the backup");
    else {
        file.setFileName(path);
        // Links and non-files are answered as missing. isLink is needed because QFileInfo::isFile
        // follows links.
        if (!QFileInfo(path).isFile() || isLink(path) || !file.open(QIODevice::ReadOnly))
            problem = QStringLiteral("No such file or directory");
    }
    if (problem.isEmpty()) {
        for (;;) {
            const qint64 got = file.read(FBuffer.data() + 5, kBlockSize);
            if (got < 0) {
                problem = file.errorString();
                break;
            }
            if (got == 0)
                break;
            // Each block is sent as a length (data + 1 for the code byte), the code, then the
            // data: a full 32768-byte block goes out as length 32769.
            putLength(FBuffer.data(), static_cast<uint32_t>(got) + 1);
            FBuffer[4] = kCodeFileData;
            if (!sendExact(FBuffer.data(), static_cast<uint32_t>(got) + 5))
                return false;
        }
    }
    if (problem.isEmpty()) {
        // The end of a good file: length 1 and the success code.
        putLength(head, 1);
        head[4] = kCodeSuccess;
        return sendExact(head, 5);
    }
    addFileError(errors, phonePath, -6, problem);
    const QByteArray text = problem.toUtf8();
    // Error: the length of the text + 1, the error code, then the text. Returning false makes
    // sendFiles end the batch.
    putLength(head, static_cast<uint32_t>(text.size()) + 1);
    head[4] = kCodeErrorLocal;
    if (sendExact(head, 5))
        sendExact(text.constData(), static_cast<uint32_t>(text.size()));
    return false;
}

void BackupHost::sendFiles(plist_t message)
{
    readProgress(message, 3);
    plist_t files = plist_array_get_item(message, 1);
    plist_t errors = nullptr;
    const uint32_t count = files && plist_get_node_type(files) == PLIST_ARRAY ? plist_array_get_size(files) : 0;
    // Stops at the first file that fails. A local problem leaves FMessage empty, so the batch is
    // still closed below; a lost connection sends nothing more.
    for (uint32_t i = 0; i < count && FMessage.isEmpty(); ++i) {
        plist_t item = plist_array_get_item(files, i);
        if (plist_get_node_type(item) == PLIST_STRING && !sendFile(plistString(item), &errors))
            break;
    }
    if (!FMessage.isEmpty()) {
        plist_free(errors);
        return;
    }
    // Four zero bytes (length 0) end the batch. One status follows: -13 with the per-file errors,
    // or 0.
    const char zero[4] = {0, 0, 0, 0};
    sendExact(zero, 4);
    if (errors) {
        status(-13, QStringLiteral("Multi status"), errors);
        plist_free(errors);
    } else {
        status(0, QString());
    }
}

bool BackupHost::receiveFiles(plist_t message)
{
    // Per file: the phone's name for it, the path in the backup, then blocks of data and an
    // end code. A file is kept only when it ends with success; a file the phone reports an
    // error for is removed.
    readProgress(message, 2);
    plist_t total = plist_array_get_item(message, 3);
    uint64_t totalBytes = 0;
    if (total && plist_get_node_type(total) == PLIST_UINT)
        plist_get_uint_val(total, &totalBytes);
    // A batch that gives no total leaves the last total in place.
    if (totalBytes > 0)
        FProgress.totalBytes = static_cast<qint64>(totalBytes);
    int errorCode = 0;
    QString errorText;
    for (;;) {
        if (stopped())
            return false;
        uint32_t length = 0;
        if (!receiveLength(&length))
            return false;
        if (length == 0)
            break;  // the batch is over
        if (length > kMaxNameLength)
            return fail(QStringLiteral("手机发来的文件名过长"));
        QByteArray deviceName(static_cast<int>(length), '\0');
        if (!receiveExact(deviceName.data(), length) || !receiveLength(&length))
            return false;
        if (length == 0 || length > kMaxNameLength)
            return fail(QStringLiteral("手机发来的文件名无效"));
        QByteArray hostName(static_cast<int>(length), '\0');
        if (!receiveExact(hostName.data(), length))
            return false;
        const QString phonePath = QString::fromUtf8(hostName);
        QString path;
        QString reason;
        // A refused or unusable path is still read to its end below, with good false, so the
        // stream stays in step with the phone.
        const bool named = local(phonePath, &path);
        const bool usable = named && makeParent(path, &reason);
        if (named && !usable)
            log(phonePath + QStringLiteral("  ") + reason, kIconFileFailed);
        std::unique_ptr<TPartFile> out;
        if (usable) {
            out = std::make_unique<TPartFile>(path);
            if (!out->open()) {
                log(phonePath + QStringLiteral("  ") + out->errorString(), kIconFileFailed);
                errorCode = -errno;
                errorText = out->errorString();
                out.reset();
            }
        } else if (errorCode == 0) {
            errorCode = -1;
            errorText = named ? reason : QStringLiteral("Path outside the backup");
        }
        // The blocks of this file.
        char code = 0;
        bool good = out != nullptr;
        for (;;) {
            if (!receiveLength(&length))
                return false;
            if (length == 0)
                return fail(QStringLiteral("手机发来的数据不完整"));
            if (!receiveExact(&code, 1))
                return false;
            // left counts the payload after the code byte.
            uint32_t left = length - 1;
            if (code == kCodeFileData) {
                while (left > 0) {
                    const uint32_t piece = std::min(left, kBlockSize);
                    if (!receiveExact(FBuffer.data(), piece))
                        return false;
                    if (good && !out->write(FBuffer.data(), piece)) {
                        log(phonePath + QStringLiteral("  ") + out->errorString(), kIconFileFailed);
                        errorCode = -28;
                        errorText = out->errorString();
                        good = false;
                    }
                    left -= piece;
                    // Bytes count toward progress even when they are discarded.
                    FProgress.bytes += piece;
                }
                report();
                if (stopped())
                    return false;
                continue;
            }
            // An end code, with the phone's text when it is an error.
            QByteArray text;
            while (left > 0) {
                const uint32_t piece = std::min(left, kBlockSize);
                if (!receiveExact(FBuffer.data(), piece))
                    return false;
                // Text is appended only while under 1024 bytes, so a long error text is cut short.
                if (text.size() < 1024)
                    text.append(FBuffer.data(), static_cast<int>(std::min<uint32_t>(piece, 1024)));
                left -= piece;
            }
            if (code != kCodeSuccess) {
                good = false;
                log(phonePath + QStringLiteral("  手机报告文件错误：") + QString::fromUtf8(text), kIconFileFailed);
                // Any file already at that path is removed too. The part file goes when out is
                // reset below, without being committed.
                if (usable)
                    removeAll(path);
            }
            break;
        }
        // Committing renames over any linked copy from the last backup, so that backup's file
        // stays untouched.
        if (good) {
            if (out->commit()) {
                ++FProgress.files;
                // The file as the phone names it, less the backup's own folder.
                QString shown = QString::fromUtf8(deviceName);
                // For example, with udid "abc", the name "abc/Manifest.db" is shown as
                // "Manifest.db".
                if (shown.startsWith(FUdid + QLatin1Char('/')))
                    shown.remove(0, FUdid.size() + 1);
                log(shown, kIconFileCopied);
            } else {
                log(phonePath + QStringLiteral("  ") + out->errorString(), kIconFileFailed);
                errorCode = -28;
                errorText = out->errorString();
            }
        }
        out.reset();
        report();
    }
    // One status covers the whole batch: the error code and text recorded for it, or 0 when none
    // was.
    status(errorCode, errorText);
    return true;
}

void BackupHost::listFolder(plist_t message)
{
    const QString phonePath = plistString(plist_array_get_item(message, 1));
    QString path;
    plist_t list = plist_new_dict();
    // A missing or refused folder, or a link, is answered with an empty listing and code 0.
    if (local(phonePath, &path) && !isLink(path)) {
        const QFileInfoList entries =
            QDir(path).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        for (const QFileInfo& entry : entries) {
            plist_t item = plist_new_dict();
            // Links are reported as unknown, never as the thing they point at.
            const char* kind = entry.isSymLink() ? "DLFileTypeUnknown"
                               : entry.isDir()   ? "DLFileTypeDirectory"
                               : entry.isFile()  ? "DLFileTypeRegular"
                                                 : "DLFileTypeUnknown";
            plist_dict_set_item(item, "DLFileType", plist_new_string(kind));
            plist_dict_set_item(item, "DLFileSize", plist_new_uint(static_cast<uint64_t>(entry.size())));
            plist_dict_set_item(
                item, "DLFileModificationDate",
                plist_new_date(static_cast<int32_t>(entry.lastModified().toSecsSinceEpoch() - kMacEpoch), 0));
            plist_dict_set_item(list, entry.fileName().toUtf8().constData(), item);
        }
    }
    status(0, QString(), list);
    plist_free(list);
}

void BackupHost::makeFolder(plist_t message)
{
    const QString phonePath = plistString(plist_array_get_item(message, 1));
    QString path;
    QString reason;
    if (!local(phonePath, &path))
        status(-1, QStringLiteral("Path outside the backup"));
    else if (!FStageFolders.makeInside(path, &reason))
        status(-1, reason);
    else
        status(0, QString());
}

void BackupHost::moveItems(plist_t message)
{
    readProgress(message, 3);
    plist_t moves = plist_array_get_item(message, 1);
    int code = 0;
    QString text;
    // Each key is a source path and its value the target. The first failure stops the remaining
    // moves.
    if (moves && plist_get_node_type(moves) == PLIST_DICT) {
        plist_dict_iter it = nullptr;
        plist_dict_new_iter(moves, &it);
        for (;;) {
            char* key = nullptr;
            plist_t value = nullptr;
            plist_dict_next_item(moves, it, &key, &value);
            if (!key)
                break;
            const QString from = QString::fromUtf8(key);
            free(key);
            const QString to = plistString(value);
            QString source;
            QString target;
            QString reason;
            if (!local(from, &source) || !local(to, &target)) {
                code = -1;
                text = QStringLiteral("Path outside the backup");
                break;
            }
            // The target is replaced; its folder is made first.
            if (!makeParent(target, &reason) || !removeAll(target)
                || ::rename(QFile::encodeName(source).constData(), QFile::encodeName(target).constData()) != 0) {
                code = errno == ENOENT ? -6 : -1;
                text = reason.isEmpty() ? QString::fromUtf8(std::strerror(errno)) : reason;
                break;
            }
        }
        free(it);
    }
    status(code, text);
}

void BackupHost::removeItems(plist_t message)
{
    readProgress(message, 3);
    plist_t paths = plist_array_get_item(message, 1);
    int code = 0;
    QString text;
    const uint32_t count = paths && plist_get_node_type(paths) == PLIST_ARRAY ? plist_array_get_size(paths) : 0;
    // Unlike moves, every path is tried; the status reports the last error.
    for (uint32_t i = 0; i < count; ++i) {
        QString path;
        if (!local(plistString(plist_array_get_item(paths, i)), &path)) {
            code = -1;
            text = QStringLiteral("Path outside the backup");
            continue;
        }
        // A path that is not there is not an error.
        if (!removeAll(path)) {
            code = -1;
            text = QString::fromUtf8(std::strerror(errno));
        }
    }
    status(code, text);
}

void BackupHost::copyItem(plist_t message)
{
    QString source;
    QString target;
    QString reason;
    if (!local(plistString(plist_array_get_item(message, 1)), &source)
        || !local(plistString(plist_array_get_item(message, 2)), &target)) {
        status(-1, QStringLiteral("Path outside the backup"));
        return;
    }
    // A file or a folder tree, copied file by file (links are not followed).
    bool ok = true;
    // Each file goes through a TPartFile, so a linked copy from the last backup at the target is
    // replaced rather than overwritten.
    const auto copyFile = [&](const QString& from, const QString& to) {
        QFile in(from);
        TPartFile out(to);
        if (isLink(from) || !in.open(QIODevice::ReadOnly) || !makeParent(to, &reason) || !out.open())
            return false;
        for (qint64 got; (got = in.read(FBuffer.data(), kBlockSize)) > 0;)
            if (!out.write(FBuffer.data(), got))
                return false;
        return out.commit();
    };
    const QFileInfo info(source);
    // A source that is a link is refused.
    if (info.isSymLink()) {
        ok = false;
    } else if (info.isDir()) {
        ok = FStageFolders.makeInside(target, &reason);
        QDirIterator it(source, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (ok && it.hasNext()) {
            const QString path = it.next();
            const QString to = target + path.mid(source.size());
            if (it.fileInfo().isSymLink())
                continue;
            ok = it.fileInfo().isDir() ? FStageFolders.makeInside(to, &reason) : copyFile(path, to);
        }
    } else if (info.isFile()) {
        ok = copyFile(source, target);
    }
    if (ok)
        status(0, QString());
    else
        status(-1, reason.isEmpty() ? QStringLiteral("Copy failed") : reason);
}

void BackupHost::freeSpace()
{
    const qint64 bytes = freeBytes(FStage);
    // A failed statvfs is answered with 0 bytes and code -1.
    plist_t value = plist_new_uint(static_cast<uint64_t>(std::max<qint64>(bytes, 0)));
    status(bytes < 0 ? -1 : 0, QString(), value);
    plist_free(value);
}

bool BackupHost::handle(const QString& name, plist_t message)
{
    // Dispatches on the DL message name. Each handler answers the phone itself with a status.
    if (name == QLatin1String("DLMessageDownloadFiles")) {
        sendFiles(message);
    } else if (name == QLatin1String("DLMessageUploadFiles")) {
        if (!receiveFiles(message))
            return false;
    } else if (name == QLatin1String("DLMessageGetFreeDiskSpace")) {
        freeSpace();
    } else if (name == QLatin1String("DLMessagePurgeDiskSpace")) {
        // Nothing on this computer is the phone's to purge.
        status(-1, QStringLiteral("Operation not supported"));
    } else if (name == QLatin1String("DLContentsOfDirectory")) {
        listFolder(message);
    } else if (name == QLatin1String("DLMessageCreateDirectory")) {
        makeFolder(message);
    } else if (name == QLatin1String("DLMessageMoveFiles") || name == QLatin1String("DLMessageMoveItems")) {
        moveItems(message);
    } else if (name == QLatin1String("DLMessageRemoveFiles") || name == QLatin1String("DLMessageRemoveItems")) {
        removeItems(message);
    } else if (name == QLatin1String("DLMessageCopyItem")) {
        copyItem(message);
    } else if (name == QLatin1String("DLMessageDisconnect")) {
        FDone = true;
        return fail(QStringLiteral("手机中断了备份"));
    } else if (name == QLatin1String("DLMessageProcessMessage")) {
        FDone = true;
        plist_t dict = plist_array_get_item(message, 1);
        // The default of 1 makes a result without a numeric ErrorCode count as a failure.
        uint64_t code = 1;
        plist_t node = dict && plist_get_node_type(dict) == PLIST_DICT ? plist_dict_get_item(dict, "ErrorCode") : nullptr;
        if (node && plist_get_node_type(node) == PLIST_UINT)
            plist_get_uint_val(node, &code);
        const QString description =
            dict && plist_get_node_type(dict) == PLIST_DICT ? plistString(plist_dict_get_item(dict, "ErrorDescription"))
                                                            : QString();
        FPhoneOk = code == 0;
        if (!FPhoneOk)
            return fail(phoneErrorMessage(static_cast<qint64>(code), description));
    } else {
        log(QStringLiteral("手机发来未知的消息：") + name, kIconWarning);
        status(-1, QStringLiteral("Operation not supported"));
    }
    // Any fail() inside a handler, such as a lost connection, ends the exchange.
    return FMessage.isEmpty();
}

bool BackupHost::exchange()
{
    QElapsedTimer idle;
    idle.start();
    // Loops until the phone sends its result or a disconnect (FDone).
    while (!FDone) {
        if (stopped())
            return false;
        plist_t message = nullptr;
        char* dl = nullptr;
        const mobilebackup2_error_t result = mobilebackup2_receive_message(FBackup, &message, &dl);
        // The message is freed when this pass of the loop ends, after handle.
        const Plist owned(message);
        const QString name = QString::fromUtf8(dl ? dl : "");
        free(dl);
        // Timeouts are normal while the phone prepares; only idleLimitMs without any message
        // counts as a failure.
        if (result == MOBILEBACKUP2_E_RECEIVE_TIMEOUT) {
            if (idle.elapsed() > FOptions.idleLimitMs)
                return fail(QStringLiteral("手机长时间没有回应"));
            continue;
        }
        if (result != MOBILEBACKUP2_E_SUCCESS || !message)
            return fail(QStringLiteral("和手机的连接中断了"));
        idle.restart();
        if (!handle(name, message))
            return false;
    }
    return true;
}

PhoneBackupResult BackupHost::run()
{
    const auto finish = [this](PhoneBackupOutcome outcome) {
        FResult.outcome = outcome;
        FResult.message = FMessage;
        FResult.bytes = FProgress.bytes;
        FResult.files = FProgress.files;
        return FResult;
    };
    // A blank folder option falls back to the setting or the default folder.
    if (FOptions.backupsFolder.trimmed().isEmpty())
        FOptions.backupsFolder = phoneBackupsFolder();
    if (!connect()) {
        close();
        return finish(PhoneBackupOutcome::Failed);
    }
    FResult.udid = FUdid;
    FResult.folder = platform::joinPath(FOptions.backupsFolder, FUdid);
    readDeviceValues();
    log(QStringLiteral("正在连接手机的备份服务..."), kIconConnected);
    if (FResult.encrypted)
        log(QStringLiteral("手机设置了加密备份，导入时需要备份密码"), kIconDetail);

    bool ok = QDir().mkpath(FOptions.backupsFolder) || fail(QStringLiteral("无法创建备份目录：") + FOptions.backupsFolder);
    if (ok) {
        // Free space, checked before anything starts; the phone is later told the same figure.
        const qint64 space = freeBytes(FOptions.backupsFolder);
        if (space >= 0) {
            log(QStringLiteral("备份目录所在磁盘可用空间：") + sizeText(space), kIconDetail);
            // Below 64 MiB the run stops before any service is started. A figure that cannot be
            // read skips the check.
            if (space < kMinFreeBytes)
                ok = fail(QStringLiteral("备份目录所在磁盘的空间不足（可用 %1）").arg(sizeText(space)));
        }
    }
    // Each step runs only if every earlier one succeeded, so the lock is held before the stage is
    // touched.
    ok = ok && startServices() && takeSyncLock() && prepareStage() && writeInfoPlist();
    if (ok) {
        log(FResult.incremental ? QStringLiteral("开始增量备份（只传输有变化的文件）")
                                : QStringLiteral("开始完整备份"),
            kIconDetail);
        plist_t options = nullptr;
        if (!FResult.incremental) {
            options = plist_new_dict();
            // A full backup is forced when no usable earlier backup was linked into the stage.
            plist_dict_set_item(options, "ForceFullBackup", plist_new_bool(1));
        }
        const QByteArray udid = FUdid.toUtf8();
        ok = mobilebackup2_send_request(FBackup, "Backup", udid.constData(), udid.constData(), options)
                 == MOBILEBACKUP2_E_SUCCESS
             || fail(QStringLiteral("手机拒绝了备份请求"));
        if (options)
            plist_free(options);
    }
    ok = ok && exchange();
    // Read before close so the outcome reflects the stop flags as the exchange ended.
    const bool wasStopped = stopped();
    close();  // the phone is told, and the sync lock released, before the folders change
    // The phone's success is not enough on its own: the staged Status.plist must also say
    // finished.
    if (ok && FPhoneOk && !snapshotFinished())
        ok = fail(QStringLiteral("手机报告备份完成，但备份状态不是“已完成”"));
    if (ok && !FPhoneOk)
        ok = fail(QStringLiteral("手机没有报告备份结果"));
    if (ok && !replaceBackup())
        ok = false;
    // A failed run removes only the stage and leaves the last good backup as it was.
    if (!ok && !FStage.isEmpty())
        removeAll(FStage);
    if (ok) {
        log(QStringLiteral("备份完成：%1 个文件，%2").arg(FProgress.files).arg(sizeText(FProgress.bytes)), kIconDone);
        return finish(PhoneBackupOutcome::Finished);
    }
    const bool hadBackup = QFileInfo::exists(platform::joinPath(FResult.folder, QStringLiteral("Status.plist")));
    // A stop replaces a message that it caused, or fills an empty one. A cancel from the phone
    // that the caller's flag did not also request reads as cancelled on the phone; anything else
    // reads as stopped.
    if (wasStopped && (FMessage.isEmpty() || FStopRequested)) {
        FMessage.clear();
        fail(FStopRequested && !(FCallbacks.stop && FCallbacks.stop->load()) ? QStringLiteral("手机上取消了备份")
                                                                                : QStringLiteral("备份已停止"));
    }
    if (hadBackup)
        FMessage += QStringLiteral("；上次的备份仍可使用");
    log(FMessage, kIconWarning);
    // Stopped when either stop flag was set as the exchange ended; otherwise Failed.
    return finish(wasStopped ? PhoneBackupOutcome::Stopped : PhoneBackupOutcome::Failed);
}

}  // namespace

// Runs the whole backup on the calling thread; the host's destructor closes anything still open.
PhoneBackupResult backupPhone(const PhoneBackupOptions& options, const PhoneBackupCallbacks& callbacks)
{
    BackupHost host(options, callbacks);
    return host.run();
}

}  // namespace device
