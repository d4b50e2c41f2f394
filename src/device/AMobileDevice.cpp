/*
 * Drives one phone through the function table that table() returns, and most calls first check
 * that the table and the entry they need exist, answering kDeviceCallUnavailable or false
 * otherwise. Connect runs a fixed sequence: connect, pairing check, pairing validation, session,
 * file service, then file connection. It stops at the first failing step, and FAFConnection, which
 * every file call uses, is set only there. File attributes arrive as key/value dictionaries that
 * readPairs turns into "name=value" lines, and infoValue, entryInfoUtf8 and the listing and delete
 * methods build on those lines. Most calls leave the library's last result in FLastErrCode.
 */
#include "device/AMobileDevice.h"

#include "device/AMoblieDeviceFuncModule.h"

namespace {

constexpr uint32_t kConnectFailed = 1;  // the one result of rows 6 and 10 that counts as failure
constexpr int kMaxValueBytes = 255;

const TAMoblieDeviceFuncModule* table() { return MobileDeviceFuncs; }

// The table's function `field`, or null when there is no table or no such entry.
template <class Fn> Fn fn(Fn TAMoblieDeviceFuncModule::*field) { return table() ? table()->*field : nullptr; }

// The caller owns the returned string and hands it to release when done; null when the table has
// no create function.
CFStringRef makeString(const char* text)
{
    const auto create = fn(&TAMoblieDeviceFuncModule::lpf_CFStringCreateWithCString);
    return create ? create(nullptr, text, 0) : nullptr;
}

// Reads every key/value pair of a dictionary into "name=value" lines (pairs with an empty
// value are left out), then closes the dictionary.
void readPairs(const TAMoblieDeviceFuncModule& f, afc_dictionary* dict, QStringList& lines)
{
    for (;;) {
        char* key = nullptr;
        char* value = nullptr;
        // A non-zero result or a missing key or value ends the loop, so the dictionary is read
        // until it runs out or first fails.
        if (f.lpf_AFCKeyValueRead(dict, &key, &value) != 0 || !key || !value)
            break;
        const QString text = QString::fromUtf8(value);
        if (!text.isEmpty())
            lines.append(QString::fromUtf8(key) + QLatin1Char('=') + text);
    }
    // Closed on every way out of the loop, including a first read that fails.
    f.lpf_AFCKeyValueClose(dict);
}

void release(CFTypeRef object)
{
    // Null objects and a missing release function are both ignored, so callers may release
    // whatever they got without checking it first.
    if (object && CoreFoundationTextReaders.lpf_CFRelease)
        CoreFoundationTextReaders.lpf_CFRelease(object);
}

}  // namespace

QString infoValue(const QStringList& lines, const QString& name)
{
    // The '=' in the prefix keeps "st_size" from matching a longer name such as "st_sizes=...".
    const QString prefix = name + QLatin1Char('=');
    for (const QString& line : lines)
        if (line.startsWith(prefix))
            return line.mid(prefix.size());
    return QString();
}

TAMoblieDevice::TAMoblieDevice(am_device* device) : FDevice(device) {}

void TAMoblieDevice::giveUp()
{
    // Only forgets the handles; FIsConnect is set by the callers themselves.
    FAFCHandle = nullptr;
    FAFConnection = nullptr;
}

bool TAMoblieDevice::startService(const char* name)
{
    const auto start = fn(&TAMoblieDeviceFuncModule::lpf_AMDeviceStartService);
    CFStringRef service = makeString(name);
    // On success the service handle lands in FAFCHandle, which AFCConnectionOpen later turns into
    // FAFConnection.
    FLastErrCode = start ? start(FDevice, service, &FAFCHandle, nullptr) : kDeviceCallUnavailable;
    // Released whether or not the service started.
    release(service);
    return FLastErrCode == 0;
}

bool TAMoblieDevice::Connect()
{
    // With FReConnect set, handles left from an earlier connection are dropped before starting
    // over.
    if (FReConnect)
        giveUp();
    FIsConnect = false;
    const TAMoblieDeviceFuncModule* f = table();
    // Every function the sequence below calls is checked up front, so none is reached through a
    // null pointer partway through.
    if (!f || !f->lpf_AMDeviceConnect || !f->lpf_AMDeviceIsPaired || !f->lpf_AMDeviceValidatePairing
        || !f->lpf_AMDeviceStartSession || !f->lpf_AMDeviceStopSession || !f->lpf_AMDeviceDisconnect
        || !f->lpf_AMDeviceStartService || !f->lpf_AFCConnectionOpen) {
        giveUp();
        return false;
    }
    FLastErrCode = f->lpf_AMDeviceConnect(FDevice);
    // Only this one result stops here; any other value goes on to the pairing check.
    if (FLastErrCode == kConnectFailed) {
        giveUp();
        return false;
    }
    FLastErrCode = static_cast<uint32_t>(f->lpf_AMDeviceIsPaired(FDevice));
    // The pairing check answers a truth value, not an error code: 0 means not paired.
    if (FLastErrCode == 0) {
        f->lpf_AMDeviceDisconnect(FDevice);
        giveUp();
        return false;
    }
    FLastErrCode = f->lpf_AMDeviceValidatePairing(FDevice);
    if (FLastErrCode != 0) {
        f->lpf_AMDeviceDisconnect(FDevice);
        giveUp();
        return false;
    }
    FLastErrCode = f->lpf_AMDeviceStartSession(FDevice);
    // As with the connect step, only kConnectFailed stops the sequence.
    if (FLastErrCode == kConnectFailed) {
        f->lpf_AMDeviceDisconnect(FDevice);
        giveUp();
        return false;
    }
    // The service named second in kServiceNames is tried first and marks the phone jailbroken; if
    // it does not start, the first name is tried and marks it not jailbroken.
    if (startService(amd::kServiceNames[1])) {
        FJailBreakedStatus = jbsTrue;
    } else if (startService(amd::kServiceNames[0])) {
        FJailBreakedStatus = jbsFalse;
    } else {
        // Neither service started: the session and the connection are closed in the reverse of
        // their opening order.
        f->lpf_AMDeviceStopSession(FDevice);
        f->lpf_AMDeviceDisconnect(FDevice);
        giveUp();
        return false;
    }
    FLastErrCode = f->lpf_AFCConnectionOpen(FAFCHandle, 0, &FAFConnection);
    FIsConnect = FLastErrCode == 0;
    // Runs after FIsConnect is set because GetAMDeviceCopyValue returns empty text while it is
    // false, so a failed file connection leaves every detail empty.
    ReadDeviceDetailInfo();
    return FIsConnect;
}

bool TAMoblieDevice::DisConnect()
{
    if (!FIsConnect)
        return true;
    const TAMoblieDeviceFuncModule* f = table();
    if (f && f->lpf_AMDeviceStopSession && f->lpf_AMDeviceDisconnect) {
        // The disconnect result overwrites the stop result; only the latter call's result stays in
        // LastErrCode.
        FLastErrCode = f->lpf_AMDeviceStopSession(FDevice);
        FLastErrCode = f->lpf_AMDeviceDisconnect(FDevice);
    }
    // Handles are dropped even when the table lacks the stop or disconnect functions.
    giveUp();
    FIsConnect = false;
    return true;
}

QString TAMoblieDevice::CFStringToText(CFStringRef value)
{
    const auto text = CoreFoundationTextReaders.lpf_CFStringGetCStringPtr;
    // A null value, a missing reader or a null pointer from the reader all give empty text; no
    // copy into a buffer is attempted.
    const char* bytes = value && text ? text(value, kCFStringEncodingUTF8) : nullptr;
    if (!bytes)
        return QString();
    QByteArray utf8(bytes);
    if (utf8.size() > kMaxValueBytes) {
        // At most 255 bytes, cut before a character that would not fit whole.
        int cut = kMaxValueBytes;
        // Example: with a three-byte character at bytes 254 to 256, byte 255 is a continuation
        // byte, so cut moves back to 254 and bytes 0 to 253 are kept; with an ASCII or lead byte
        // at 255, cut stays 255.
        while (cut > 0 && (static_cast<unsigned char>(utf8[cut]) & 0xC0) == 0x80)
            --cut;
        utf8.truncate(cut);
    }
    return QString::fromUtf8(utf8);
}

QString TAMoblieDevice::GetAMDeviceCopyValue(am_device* device, const QString& Value)
{
    const auto copy = fn(&TAMoblieDeviceFuncModule::lpf_AMDeviceCopyValue);
    if (!FIsConnect || !copy)
        return QString();
    CFStringRef key = makeString(Value.toUtf8().constData());
    // Any null step yields empty text; release ignores nulls, so both are released on every path.
    CFStringRef value = key ? copy(device, 0, key) : nullptr;
    const QString text = CFStringToText(value);
    release(value);
    release(key);
    return text;
}

void TAMoblieDevice::ReadDeviceDetailInfo()
{
    TDeviceDetailInfo& d = FDeviceDetailInfo;
    // Every field is overwritten on each connect; a key the phone does not answer leaves its field
    // empty.
    d.DeviceName = GetAMDeviceCopyValue(FDevice, QStringLiteral("DeviceName"));
    d.DeviceClass = GetAMDeviceCopyValue(FDevice, QStringLiteral("DeviceClass"));
    d.ProductType = GetAMDeviceCopyValue(FDevice, QStringLiteral("ProductType"));
    d.ProductVersion = GetAMDeviceCopyValue(FDevice, QStringLiteral("ProductVersion"));
    d.UDID = GetAMDeviceCopyValue(FDevice, QStringLiteral("UniqueDeviceID"));
    d.SerialNumber = GetAMDeviceCopyValue(FDevice, QStringLiteral("SerialNumber"));
    d.ActivationState = GetAMDeviceCopyValue(FDevice, QStringLiteral("ActivationState"));
    d.BasebandVersion = GetAMDeviceCopyValue(FDevice, QStringLiteral("BasebandVersion"));
    d.BuildVersion = GetAMDeviceCopyValue(FDevice, QStringLiteral("BuildVersion"));
    d.FirmwareVersion = GetAMDeviceCopyValue(FDevice, QStringLiteral("FirmwareVersion"));
    d.IMEI = GetAMDeviceCopyValue(FDevice, QStringLiteral("InternationalMobileEquipmentIdentity"));
    d.ICCID = GetAMDeviceCopyValue(FDevice, QStringLiteral("IntegratedCircuitCardIdentity"));
    d.IMSI = GetAMDeviceCopyValue(FDevice, QStringLiteral("InternationalMobileSubscriberIdentity"));
    d.ModelNumber = GetAMDeviceCopyValue(FDevice, QStringLiteral("ModelNumber"));
    d.PhoneNumber = GetAMDeviceCopyValue(FDevice, QStringLiteral("PhoneNumber"));
    d.SIMStatus = GetAMDeviceCopyValue(FDevice, QStringLiteral("SIMStatus"));
}

QString TAMoblieDevice::FillPath(const QString& Path1, const QString& Path2)
{
    // Whitespace-only parts count as "/", and an absolute Path2 replaces Path1 entirely.
    const QString base = Path1.trimmed().isEmpty() ? QStringLiteral("/") : Path1;
    const QString path = Path2.trimmed().isEmpty() ? QStringLiteral("/") : Path2;
    QString combined;
    if (path.startsWith(QLatin1Char('/')))
        combined = path;
    else if (base.startsWith(QLatin1Char('/')))
        combined = base + QLatin1Char('/') + path;
    else
        combined = QLatin1Char('/') + base + QLatin1Char('/') + path;
    QStringList kept;
    // Example: "/a/b" and "../c" join to "/a/b/../c", whose segments "", a, b, .., c keep a and c;
    // ".." at the root is dropped, so "/.." gives "/".
    for (const QString& segment : combined.split(QLatin1Char('/'))) {
        if (segment == QLatin1String("..")) {
            if (!kept.isEmpty())
                kept.removeLast();
        } else if (!segment.isEmpty() && segment != QLatin1String(".")) {
            kept.append(segment);
        }
    }
    // Always begins with "/" and never ends with one, except for the root itself.
    return QLatin1Char('/') + kept.join(QLatin1Char('/'));
}

// The argument is ignored; every path's root is "/".
QString TAMoblieDevice::GetDirectoryRoot(const QString&) const { return QStringLiteral("/"); }

uint32_t TAMoblieDevice::GetFileInfo(const QString& Path, QStringList& Dest)
{
    return fileInfoUtf8(Path.toUtf8(), Dest);
}

uint32_t TAMoblieDevice::fileInfoUtf8(const QByteArray& path, QStringList& Dest)
{
    const TAMoblieDeviceFuncModule* f = table();
    if (!f || !f->lpf_AFCFileInfoOpen)
        return kDeviceCallUnavailable;
    afc_dictionary* dict = nullptr;
    const uint32_t result = f->lpf_AFCFileInfoOpen(FAFConnection, path.constData(), &dict);
    if (result != 0 || !dict)
        return result != 0 ? result : kDeviceCallUnavailable;
    readPairs(*f, dict, Dest);
    return 0;
}

uint32_t TAMoblieDevice::GetDeviceInfo(QString& Dest)
{
    const TAMoblieDeviceFuncModule* f = table();
    if (!f || !f->lpf_AFCDeviceInfoOpen)
        return kDeviceCallUnavailable;
    afc_dictionary* dict = nullptr;
    const uint32_t result = f->lpf_AFCDeviceInfoOpen(FAFConnection, &dict);
    if (result != 0 || !dict)
        return result != 0 ? result : kDeviceCallUnavailable;
    QStringList lines;
    readPairs(*f, dict, lines);
    Dest = lines.join(QStringLiteral("\r\n"));
    return 0;
}

uint32_t TAMoblieDevice::GetFileInfo(const QString& Path, qint64& Size, bool& IsDirectory)
{
    TDeviceEntry entry;
    const uint32_t result = entryInfoUtf8(Path.toUtf8(), entry);
    // On failure Size and IsDirectory keep the values they had.
    if (result != 0)
        return result;
    Size = entry.Size;
    IsDirectory = entry.IsDirectory;
    return 0;
}

uint32_t TAMoblieDevice::entryInfoUtf8(const QByteArray& path, TDeviceEntry& entry)
{
    QStringList info;
    // The failure is kept in the entry itself, so a listing can go on past it.
    entry.InfoError = fileInfoUtf8(path, info);
    if (entry.InfoError != 0)
        return entry.InfoError;
    bool ok = false;
    // A missing or non-numeric st_size gives 0.
    entry.Size = infoValue(info, QStringLiteral("st_size")).trimmed().toLongLong(&ok);
    if (!ok)
        entry.Size = 0;
    entry.st_ifmt = infoValue(info, QStringLiteral("st_ifmt"));
    const QString kind = entry.st_ifmt.trimmed();
    // Reset first so that an entry used for a second path never keeps an earlier answer.
    entry.IsDirectory = false;
    if (kind == QLatin1String("S_IFDIR")) {
        entry.IsDirectory = true;
    } else if (kind == QLatin1String("S_IFLNK")) {
        // A link counts as a folder when it can be opened as one (a link that cannot is
        // a link to a file, or to nothing).
        const TAMoblieDeviceFuncModule* f = table();
        afc_directory* dir = nullptr;
        if (f && f->lpf_AFCDirectoryOpen(FAFConnection, path.constData(), &dir) == 0 && dir) {
            entry.IsDirectory = true;
            f->lpf_AFCDirectoryClose(FAFConnection, dir);
        }
    }
    return 0;
}

bool TAMoblieDevice::IsDirectory(const QString& Path)
{
    qint64 size = 0;
    bool folder = false;
    const uint32_t result = GetFileInfo(Path, size, folder);
    // LastErrCode changes only on failure; a successful check leaves the previous value.
    if (result != 0)
        FLastErrCode = result;
    return result == 0 && folder;
}

uint32_t TAMoblieDevice::GetFileSize(const QString& Path, qint64& Size)
{
    bool folder = false;
    return GetFileInfo(Path, Size, folder);
}

uint32_t TAMoblieDevice::Get_st_ifmt(const QString& Path, QString& Dest)
{
    QStringList info;
    const uint32_t result = GetFileInfo(Path, info);
    if (result == 0)
        Dest = infoValue(info, QStringLiteral("st_ifmt"));
    return result;
}

uint32_t TAMoblieDevice::GetFileType(const QString& Path, int& Dest)
{
    static const char* const kKinds[] = {"S_IFREG", "S_IFDIR", "S_IFBLK", "S_IFCHR",
                                         "S_IFIFO", "S_IFLNK", "S_IFMT",  "S_IFSOCK"};
    QString ifmt;
    const uint32_t result = Get_st_ifmt(Path, ifmt);
    if (result != 0)
        return result;
    const QString kind = ifmt.trimmed();
    // Example: "S_IFLNK" matches index 5 and gives 6; an empty or unlisted kind keeps 9.
    Dest = 9;
    for (int i = 0; i < 8; ++i)
        if (kind == QLatin1String(kKinds[i]))
            Dest = i + 1;
    return 0;
}

bool TAMoblieDevice::Exists(const QString& Path)
{
    const TAMoblieDeviceFuncModule* f = table();
    if (!f || !f->lpf_AFCFileInfoOpen)
        return false;
    afc_dictionary* dict = nullptr;
    // The path is used as given, not joined with CurrentDirectory.
    FLastErrCode = f->lpf_AFCFileInfoOpen(FAFConnection, Path.toUtf8().constData(), &dict);
    // Any returned dictionary is closed, whatever the result.
    if (dict)
        f->lpf_AFCKeyValueClose(dict);
    return FLastErrCode == 0;
}

uint32_t TAMoblieDevice::GetEntries(const QString& Path, QVector<TDeviceEntry>& Dest)
{
    const TAMoblieDeviceFuncModule* f = table();
    if (!FIsConnect || !f || !f->lpf_AFCDirectoryOpen)
        return kDeviceCallUnavailable;
    // Resolved against CurrentDirectory; each entry's attributes are then requested at
    // folder/name.
    const QByteArray folder = FillPath(FCurrentDirectory, Path).toUtf8();
    afc_directory* dir = nullptr;
    FLastErrCode = f->lpf_AFCDirectoryOpen(FAFConnection, folder.constData(), &dir);
    if (FLastErrCode != 0 || !dir)
        return FLastErrCode != 0 ? FLastErrCode : kDeviceCallUnavailable;
    uint32_t result = 0;
    for (;;) {
        char* entry = nullptr;
        // Reading goes on after an error until no name comes back, and result keeps the last error
        // seen.
        FLastErrCode = f->lpf_AFCDirectoryRead(FAFConnection, dir, &entry);
        if (FLastErrCode != 0)
            result = FLastErrCode;  // the listing stops short: it is not the whole folder
        if (!entry)
            break;
        const QByteArray name(entry);
        // "." and ".." are folders: never files, and not listed as subfolders.
        if (name == "." || name == "..")
            continue;
        TDeviceEntry item;
        item.Name = QString::fromUtf8(name);
        // The entry's own result goes into InfoError and never changes the listing's result.
        entryInfoUtf8(folder + '/' + name, item);
        Dest.append(item);
    }
    // After this LastErrCode holds the close result, while a read error is carried by the return
    // value.
    FLastErrCode = f->lpf_AFCDirectoryClose(FAFConnection, dir);
    return result;
}

TDeviceEntry TAMoblieDevice::GetEntry(const QString& Path)
{
    TDeviceEntry entry;
    const QByteArray path = Path.toUtf8();
    // Example: "/a/b" gives the name "b", while "/a/b/" gives empty text.
    entry.Name = Path.section(QLatin1Char('/'), -1);
    entryInfoUtf8(path, entry);
    return entry;
}

uint32_t TAMoblieDevice::listFolder(const QString& Path, QStringList& Dest, bool folders)
{
    QVector<TDeviceEntry> entries;
    uint32_t result = GetEntries(Path, entries);
    for (const TDeviceEntry& entry : entries) {
        if (entry.InfoError != 0) {
            // Only the first such failure is kept, and only when the listing itself succeeded.
            if (result == 0)
                result = entry.InfoError;  // its kind is not known: in neither list
        } else if (entry.IsDirectory == folders) {
            Dest.append(entry.Name);
        }
    }
    return result;
}

uint32_t TAMoblieDevice::GetDirectories(const QString& Path, QStringList& Dest) { return listFolder(Path, Dest, true); }

uint32_t TAMoblieDevice::GetFiles(const QString& Path, QStringList& Dest) { return listFolder(Path, Dest, false); }

bool TAMoblieDevice::CreateDirectory(const QString& Path)
{
    const auto create = fn(&TAMoblieDeviceFuncModule::lpf_AFCDirectoryCreate);
    // The path is resolved against CurrentDirectory before it is created.
    return create && create(FAFConnection, FillPath(FCurrentDirectory, Path).toUtf8().constData()) == 0;
}

bool TAMoblieDevice::DeleteFile(const QString& Path)
{
    const auto remove = fn(&TAMoblieDeviceFuncModule::lpf_AFCRemovePath);
    // Exists checks the path as given; when it fails, LastErrCode holds that check's result.
    if (!remove || !Exists(Path))
        return false;
    FLastErrCode = remove(FAFConnection, Path.toUtf8().constData());
    return FLastErrCode == 0;
}

bool TAMoblieDevice::DeleteDirectory(const QString& Path)
{
    const auto remove = fn(&TAMoblieDeviceFuncModule::lpf_AFCRemovePath);
    const QString folder = FillPath(FCurrentDirectory, Path);
    // IsDirectory is also true for a link that opens as a folder, so such a link is removed here
    // too.
    if (!remove || !IsDirectory(folder))
        return false;
    FLastErrCode = remove(FAFConnection, folder.toUtf8().constData());
    return FLastErrCode == 0;
}

bool TAMoblieDevice::DeleteDirectory(const QString& Path, bool Recursive)
{
    if (!Recursive)
        return DeleteDirectory(Path);
    const QString folder = FillPath(FCurrentDirectory, Path);
    // A link to a folder is removed by itself; anything else is emptied and then removed by
    // deleteTree.
    if (IsDirectory(folder) && !removeLink(folder))
        deleteTree(folder);
    return true;
}

// A link to a folder is removed itself; the files in its target stay. True when `folder`
// was such a link.
bool TAMoblieDevice::removeLink(const QString& folder)
{
    QString kind;
    // An attribute read that fails counts as not a link, so the caller goes on to deleteTree.
    if (Get_st_ifmt(folder, kind) != 0 || kind.trimmed() != QLatin1String("S_IFLNK"))
        return false;
    DeleteFile(folder);
    return true;
}

void TAMoblieDevice::deleteTree(const QString& Path)
{
    const QString folder = FillPath(FCurrentDirectory, Path);
    // At the root the prefix stays "/", so children become "/name" rather than "//name".
    const QString prefix = folder == QLatin1String("/") ? folder : folder + QLatin1Char('/');
    // One listing: the files first, then the subfolders; a link (to a folder or not) is
    // removed as an entry of its own and never followed.
    // A folder that cannot be listed is left as it is, with the listing's result kept.
    QVector<TDeviceEntry> entries;
    const uint32_t listed = GetEntries(folder, entries);
    if (listed != 0) {
        FLastErrCode = listed;
        return;
    }
    // Links are deleted as files even when IsDirectory is true, so their targets are never
    // entered.
    for (const TDeviceEntry& entry : entries)
        if (!entry.IsDirectory || entry.st_ifmt.trimmed() == QLatin1String("S_IFLNK"))
            DeleteFile(prefix + entry.Name);
    for (const TDeviceEntry& entry : entries)
        if (entry.IsDirectory && entry.st_ifmt.trimmed() != QLatin1String("S_IFLNK"))
            deleteTree(prefix + entry.Name);
    // The folder itself goes last, after its files and subfolders have been removed.
    DeleteDirectory(folder);
}

bool TAMoblieDevice::Rename(const QString& SourceName, const QString& DestName)
{
    const auto rename = fn(&TAMoblieDeviceFuncModule::lpf_AFCRenamePath);
    if (!rename)
        return false;
    // Both names are resolved against CurrentDirectory, so two bare names rename within that
    // folder.
    FLastErrCode = rename(FAFConnection, FillPath(FCurrentDirectory, SourceName).toUtf8().constData(),
                          FillPath(FCurrentDirectory, DestName).toUtf8().constData());
    return FLastErrCode == 0;
}
