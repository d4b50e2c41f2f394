#pragma once
// TAMobileDeviceModule: loads the two libraries, subscribes to device notifications and
// keeps one TAMoblieDevice per phone it has been told about.
//
// The library calls back on a thread of its own. The callback only posts the notification
// to the GUI thread; there it is handled by the module that MobileDeviceModule names, and
// only if that module's subscription is the one the notification came from, so nothing
// reaches a destroyed module and nothing from an earlier window arrives twice.
#include "device/AMobileDeviceModuleDef.h"

#include <QHash>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QLibrary;
class TAMoblieDevice;

class TAMobileDeviceModule {
public:
    using TDeviceConnectEvent = std::function<void(TAMobileDeviceModule* Sender, TAMoblieDevice* Device)>;

    TAMobileDeviceModule();
    ~TAMobileDeviceModule();
    TAMobileDeviceModule(const TAMobileDeviceModule&) = delete;
    TAMobileDeviceModule& operator=(const TAMobileDeviceModule&) = delete;

    // Loads both libraries from the support folders and fills the function table.
    bool InitialModule();
    // Starts the device notifications.
    bool Subscribe();

    TAMoblieDevice* GetDevice(int Value) const;
    TAMoblieDevice* Item(int Value) const { return GetDevice(Value); }
    int Count() const { return static_cast<int>(FDeviceList.size()); }

    const TDeviceConnectEvent& OnDeviceConnect() const { return FOnDeciveConnect; }
    void setOnDeviceConnect(TDeviceConnectEvent event) { FOnDeciveConnect = std::move(event); }
    const TDeviceConnectEvent& OnDeviceDisconnect() const { return FOnDeviceDisconnect; }
    void setOnDeviceDisconnect(TDeviceConnectEvent event) { FOnDeviceDisconnect = std::move(event); }

    uint32_t LastErrCode() const { return FLastErrCode; }

    // One notification, on the GUI thread: 1 connected, 2 disconnected, 3 lost.
    void HandleNotification(am_device_notification_callback_info* value);

    // The 16-character key of a device record: device_id then product_id, each as
    // 8 upper-case hexadecimal digits.
    static QString DeviceKey(const am_device* dev);

    // Which subscription this module holds (0: none); notifications carry it.
    uint64_t subscription() const { return FSubscription; }

private:
    void DoDeviceConnected(am_device* dev);
    void DoDeviceDisconnected(am_device* dev);
    void DoDeviceLost(am_device* dev);
    TAMoblieDevice* find(const QString& key) const;

    uint32_t FLastErrCode = 0;
    TDeviceConnectEvent FOnDeciveConnect;
    TDeviceConnectEvent FOnDeviceDisconnect;
    QLibrary* hiTunesMobileDeviceModule = nullptr;
    QLibrary* hCoreFoundationModule = nullptr;
    am_device_notification* p_AMDeviceNotification = nullptr;
    // The device list, in the order devices were first seen; it owns the objects.
    std::vector<std::pair<QString, std::unique_ptr<TAMoblieDevice>>> FDeviceList;
    QHash<QString, int> FDeviceIndex;
    uint64_t FSubscription = 0;
};

// The module that receives notifications; assigned by its creator, cleared when it goes.
extern TAMobileDeviceModule* MobileDeviceModule;

// The procedure handed to the library.
extern "C" void DeviceNotificationCallback(am_device_notification_callback_info* value);
