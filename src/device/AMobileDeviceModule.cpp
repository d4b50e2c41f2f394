/*
 * Loads the mobile device and CoreFoundation libraries from the support folders, fills the
 * process-wide function table from them, and keeps one record per phone as notifications arrive.
 * The expected order is the constructor, which makes a fresh table, then InitialModule, then
 * Subscribe; the creator sets MobileDeviceModule so notifications have somewhere to go.
 * DeviceNotificationCallback copies each notification, tags it with the subscription number
 * current at that moment, and posts it to the application's thread. There, deliver passes it to
 * HandleNotification only if MobileDeviceModule still holds that number. The destructor withdraws
 * the subscription, bumps the counter so queued notifications go stale, and frees the table.
 */
#include "device/AMobileDeviceModule.h"

#include "device/AMobileDevice.h"
#include "device/AMoblieDeviceFuncModule.h"
#include "platform/Paths.h"

#include <QCoreApplication>
#include <QLibrary>
#include <QMetaObject>

#include <atomic>

#if defined(_WIN32)
#include <windows.h>
#endif

TAMobileDeviceModule* MobileDeviceModule = nullptr;

namespace {

// Numbers subscriptions; a notification is handled only by the module holding the
// subscription that was current when the library called back.
std::atomic<uint64_t> g_currentSubscription{0};

// Looks a name up into `field`; false when the library lacks it.
template <class Fn> bool resolve(QLibrary* library, const char* name, Fn& field)
{
    // The untyped symbol address is cast to the row's function type, so each row's declared
    // signature must match the library function's.
    field = reinterpret_cast<Fn>(library->resolve(name));
    return field != nullptr;
}

bool fillDeviceRows(QLibrary* lib, TAMoblieDeviceFuncModule& f)
{
    // The && chain stops at the first missing name, leaving the rows after it null; InitialModule
    // then clears the whole table anyway.
    return resolve(lib, "AMDeviceNotificationSubscribe", f.lpf_AMDeviceNotificationSubscribe)
           && resolve(lib, "AMDeviceNotificationUnsubscribe", f.lpf_AMDeviceNotificationUnsubscribe)
           && resolve(lib, "AMDeviceConnect", f.lpf_AMDeviceConnect)
           && resolve(lib, "AMDeviceDisconnect", f.lpf_AMDeviceDisconnect)
           && resolve(lib, "AMDeviceIsPaired", f.lpf_AMDeviceIsPaired)
           && resolve(lib, "AMDeviceValidatePairing", f.lpf_AMDeviceValidatePairing)
           && resolve(lib, "AMDeviceStartSession", f.lpf_AMDeviceStartSession)
           && resolve(lib, "AMDeviceStopSession", f.lpf_AMDeviceStopSession)
           && resolve(lib, "AMDeviceStartService", f.lpf_AMDeviceStartService)
           && resolve(lib, "AMDeviceCopyValue", f.lpf_AMDeviceCopyValue)
           && resolve(lib, "AFCConnectionOpen", f.lpf_AFCConnectionOpen)
           && resolve(lib, "AFCConnectionClose", f.lpf_AFCConnectionClose)
           && resolve(lib, "AFCDirectoryOpen", f.lpf_AFCDirectoryOpen)
           && resolve(lib, "AFCDirectoryRead", f.lpf_AFCDirectoryRead)
           && resolve(lib, "AFCDirectoryClose", f.lpf_AFCDirectoryClose)
           && resolve(lib, "AFCDirectoryCreate", f.lpf_AFCDirectoryCreate)
           && resolve(lib, "AFCDeviceInfoOpen", f.lpf_AFCDeviceInfoOpen)
           && resolve(lib, "AFCFileInfoOpen", f.lpf_AFCFileInfoOpen)
           && resolve(lib, "AFCKeyValueRead", f.lpf_AFCKeyValueRead)
           && resolve(lib, "AFCKeyValueClose", f.lpf_AFCKeyValueClose)
           && resolve(lib, "AFCRemovePath", f.lpf_AFCRemovePath) && resolve(lib, "AFCRenamePath", f.lpf_AFCRenamePath)
           && resolve(lib, "AFCFileRefOpen", f.lpf_AFCFileRefOpen)
           && resolve(lib, "AFCFileRefClose", f.lpf_AFCFileRefClose)
           && resolve(lib, "AFCFileRefRead", f.lpf_AFCFileRefRead)
           && resolve(lib, "AFCFileRefWrite", f.lpf_AFCFileRefWrite) && resolve(lib, "AFCFlushData", f.lpf_AFCFlushData)
           && resolve(lib, "AFCFileRefSeek", f.lpf_AFCFileRefSeek)
           && resolve(lib, "AFCFileRefTell", f.lpf_AFCFileRefTell)
           && resolve(lib, "AFCFileRefSetFileSize", f.lpf_AFCFileRefSetFileSize)
           && resolve(lib, "AMDeviceTransferApplication", f.lpf_AMDeviceTransferApplication);
}

bool fillCoreFoundationRows(QLibrary* lib, TAMoblieDeviceFuncModule& f)
{
    // Only the three CoreFoundation rows; on failure the caller nulls exactly these and leaves the
    // device rows in place.
    return resolve(lib, "CFStringCreateWithCString", f.lpf_CFStringCreateWithCString)
           && resolve(lib, "CFPropertyListCreateFromXMLData", f.lpf_CFPropertyListCreateFromXMLData)
           && resolve(lib, "CFPropertyListCreateXMLData", f.lpf_CFPropertyListCreateXMLData);
}

// Loads a library by full path; null (and nothing kept) when it cannot be loaded.
QLibrary* loadLibrary(const QString& path)
{
    auto* library = new QLibrary(path);
    if (!library->load()) {
        delete library;
        return nullptr;
    }
    return library;
}

void deliver(am_device* dev, uint32_t msg, uint64_t subscription)
{
    TAMobileDeviceModule* module = MobileDeviceModule;
    // A subscription of 0 never matches a live module, since Subscribe pre-increments the counter
    // from 0 and so numbers start at 1. A module that has been replaced or destroyed no longer
    // holds the number.
    if (!module || subscription == 0 || module->subscription() != subscription)
        return;
    am_device_notification_callback_info info{dev, msg};
    module->HandleNotification(&info);
}

}  // namespace

extern "C" void DeviceNotificationCallback(am_device_notification_callback_info* value)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!value || !app)
        return;
    // Copies the fields now so the queued call keeps no pointer to the library's notification
    // record.
    am_device* dev = value->dev;
    const uint32_t msg = value->msg;
    // Read at callback time, so a notification in flight when a module bumped the counter carries
    // the old number and is dropped in deliver.
    const uint64_t subscription = g_currentSubscription.load();
    // Queued even when called on the GUI thread (inside Subscribe): never handled re-entrantly.
    QMetaObject::invokeMethod(
        app, [dev, msg, subscription] { deliver(dev, msg, subscription); }, Qt::QueuedConnection);
}

TAMobileDeviceModule::TAMobileDeviceModule()
{
    // Replaces any earlier table with a fresh one whose rows are all null, so nothing resolved
    // before survives.
    delete MobileDeviceFuncs;
    MobileDeviceFuncs = new TAMoblieDeviceFuncModule();
}

TAMobileDeviceModule::~TAMobileDeviceModule()
{
    // Withdraw the subscription first: once the library returns, it calls back no more;
    // notifications already posted no longer match any module.
    if (FSubscription != 0 && p_AMDeviceNotification && MobileDeviceFuncs
        && MobileDeviceFuncs->lpf_AMDeviceNotificationUnsubscribe)
        MobileDeviceFuncs->lpf_AMDeviceNotificationUnsubscribe(p_AMDeviceNotification);
    // Bumps the counter only if it still equals this module's number. With FSubscription 4 and the
    // counter at 4, it becomes 5; if another Subscribe already moved it to 6, it is left alone.
    uint64_t mine = FSubscription;
    if (mine != 0)
        g_currentSubscription.compare_exchange_strong(mine, mine + 1);
    if (MobileDeviceModule == this)
        MobileDeviceModule = nullptr;
    // Device records are destroyed while the table still exists. After the table is freed, every
    // stream's fn() lookup yields null.
    FDeviceList.clear();
    FDeviceIndex.clear();
    delete MobileDeviceFuncs;
    MobileDeviceFuncs = nullptr;
    // Only the handles go: the libraries stay loaded until the process ends, since the
    // device records live in them (a QLibrary does not unload when it is destroyed).
    delete hiTunesMobileDeviceModule;
    delete hCoreFoundationModule;
}

bool TAMobileDeviceModule::InitialModule()
{
    // Preset to all ones so any early false return leaves a non-zero code.
    FLastErrCode = 0xFFFFFFFFu;
    if (!MobileDeviceFuncs)
        return false;
    const QString base = platform::supportBase();
    if (base.isEmpty())
        return false;
    const QString deviceFolder = base + QLatin1String(amd::kMobileDeviceSupportFolder);
    const QString supportFolder = base + QLatin1String(amd::kApplicationSupportFolder);
#if defined(_WIN32)
    // The device library finds its own dependencies in the support folder.
    SetDllDirectoryW(reinterpret_cast<const wchar_t*>(supportFolder.utf16()));
#endif
    hiTunesMobileDeviceModule = loadLibrary(deviceFolder + QLatin1String(amd::kMobileDeviceLibrary));
    if (!hiTunesMobileDeviceModule)
        return false;
    if (!fillDeviceRows(hiTunesMobileDeviceModule, *MobileDeviceFuncs)) {
        // No row may point into the library once it is released.
        *MobileDeviceFuncs = TAMoblieDeviceFuncModule();
        hiTunesMobileDeviceModule->unload();
        delete hiTunesMobileDeviceModule;
        hiTunesMobileDeviceModule = nullptr;
        return false;
    }
    // From here on, a failure returns with the device library still loaded and its rows filled.
    hCoreFoundationModule = loadLibrary(supportFolder + QLatin1String(amd::kCoreFoundationLibrary));
    if (!hCoreFoundationModule)
        return false;
    if (!fillCoreFoundationRows(hCoreFoundationModule, *MobileDeviceFuncs)) {
        MobileDeviceFuncs->lpf_CFStringCreateWithCString = nullptr;
        MobileDeviceFuncs->lpf_CFPropertyListCreateFromXMLData = nullptr;
        MobileDeviceFuncs->lpf_CFPropertyListCreateXMLData = nullptr;
        hCoreFoundationModule->unload();
        delete hCoreFoundationModule;
        hCoreFoundationModule = nullptr;
        return false;
    }
    // Optional lookups whose failure is ignored; since resolve stores whatever it found, a missing
    // reader stays null.
    resolve(hCoreFoundationModule, "CFStringGetCStringPtr", CoreFoundationTextReaders.lpf_CFStringGetCStringPtr);
    resolve(hCoreFoundationModule, "CFRelease", CoreFoundationTextReaders.lpf_CFRelease);
    return true;
}

bool TAMobileDeviceModule::Subscribe()
{
    if (!MobileDeviceFuncs || !MobileDeviceFuncs->lpf_AMDeviceNotificationSubscribe)
        return false;
    // A new subscription number before the call: phones already present may be
    // announced from inside it.
    FSubscription = ++g_currentSubscription;
    // The three number arguments are passed as 0. The handle returned through
    // p_AMDeviceNotification is what the destructor later unsubscribes.
    FLastErrCode = MobileDeviceFuncs->lpf_AMDeviceNotificationSubscribe(&DeviceNotificationCallback, 0, 0, 0,
                                                                        &p_AMDeviceNotification);
    // On failure, the counter is moved past this number so any notification posted during the call
    // is dropped, and FSubscription goes back to 0 (none).
    if (FLastErrCode != 0) {
        uint64_t mine = FSubscription;
        g_currentSubscription.compare_exchange_strong(mine, mine + 1);
        FSubscription = 0;
    }
    return FLastErrCode == 0;
}

TAMoblieDevice* TAMobileDeviceModule::GetDevice(int Value) const
{
    // With no devices, Count()-1 is -1, so every index is refused.
    if (Value < 0 || Value > Count() - 1)
        return nullptr;
    return FDeviceList[static_cast<size_t>(Value)].second.get();
}

QString TAMobileDeviceModule::DeviceKey(const am_device* dev)
{
    // Example: device_id 0x12 and product_id 0x1290 give "0000001200001290".
    return QString::asprintf("%08X%08X", dev->device_id, dev->product_id);
}

TAMoblieDevice* TAMobileDeviceModule::find(const QString& key) const
{
    const auto it = FDeviceIndex.constFind(key);
    // The hash holds positions into FDeviceList. Entries are only ever appended, so positions stay
    // valid until the destructor clears both.
    return it == FDeviceIndex.constEnd() ? nullptr : FDeviceList[static_cast<size_t>(*it)].second.get();
}

void TAMobileDeviceModule::HandleNotification(am_device_notification_callback_info* value)
{
    if (!value || !value->dev)
        return;
    switch (value->msg) {
    case 1:
        DoDeviceConnected(value->dev);
        break;
    case 2:
        DoDeviceDisconnected(value->dev);
        break;
    case 3:
        DoDeviceLost(value->dev);
        break;
    default:
        break;
    }
}

void TAMobileDeviceModule::DoDeviceConnected(am_device* dev)
{
    const QString key = DeviceKey(dev);
    TAMoblieDevice* device = find(key);
    // A phone seen before reuses its record: it gets the new device pointer and is flagged as
    // reconnected, so no key ever has two records.
    if (device) {
        device->setDevice(dev);
        device->setReConnect(true);
    } else {
        // Count() is read before the append, so it equals the new element's position: with 2
        // devices, the index stores 2 and the record lands at [2].
        FDeviceIndex.insert(key, Count());
        FDeviceList.emplace_back(key, std::make_unique<TAMoblieDevice>(dev));
        device = FDeviceList.back().second.get();
    }
    if (FOnDeciveConnect)
        FOnDeciveConnect(this, device);
}

void TAMobileDeviceModule::DoDeviceDisconnected(am_device* dev)
{
    TAMoblieDevice* device = find(DeviceKey(dev));
    // Notifications for unknown phones are ignored; known records stay in the list after a
    // disconnect.
    if (!device)
        return;
    device->DisConnect();
    if (FOnDeviceDisconnect)
        FOnDeviceDisconnect(this, device);
}

void TAMobileDeviceModule::DoDeviceLost(am_device* dev)
{
    // Same as a disconnect, except that no event is raised.
    if (TAMoblieDevice* device = find(DeviceKey(dev)))
        device->DisConnect();
}
