#pragma once
// The table of library functions the binding calls; one per process.
#include "device/AMobileDeviceModuleDef.h"

class TAMoblieDeviceFuncModule {
public:
    FunType_CFStringCreateWithCString lpf_CFStringCreateWithCString = nullptr;
    FunType_CFPropertyListCreateFromXMLData lpf_CFPropertyListCreateFromXMLData = nullptr;
    FunType_CFPropertyListCreateXMLData lpf_CFPropertyListCreateXMLData = nullptr;
    FunType_AMDeviceNotificationSubscribe lpf_AMDeviceNotificationSubscribe = nullptr;
    FunType_AMDeviceNotificationUnsubscribe lpf_AMDeviceNotificationUnsubscribe = nullptr;
    FunType_AMDeviceConnect lpf_AMDeviceConnect = nullptr;
    FunType_AMDeviceDisconnect lpf_AMDeviceDisconnect = nullptr;
    FunType_AMDeviceIsPaired lpf_AMDeviceIsPaired = nullptr;
    FunType_AMDeviceValidatePairing lpf_AMDeviceValidatePairing = nullptr;
    FunType_AMDeviceStartSession lpf_AMDeviceStartSession = nullptr;
    FunType_AMDeviceStopSession lpf_AMDeviceStopSession = nullptr;
    FunType_AMDeviceStartService lpf_AMDeviceStartService = nullptr;
    FunType_AMDeviceCopyValue lpf_AMDeviceCopyValue = nullptr;
    FunType_AFCConnectionOpen lpf_AFCConnectionOpen = nullptr;
    FunType_AFCConnectionClose lpf_AFCConnectionClose = nullptr;
    FunType_AFCDirectoryOpen lpf_AFCDirectoryOpen = nullptr;
    FunType_AFCDirectoryRead lpf_AFCDirectoryRead = nullptr;
    FunType_AFCDirectoryClose lpf_AFCDirectoryClose = nullptr;
    FunType_AFCDirectoryCreate lpf_AFCDirectoryCreate = nullptr;
    FunType_AFCDeviceInfoOpen lpf_AFCDeviceInfoOpen = nullptr;
    FunType_AFCFileInfoOpen lpf_AFCFileInfoOpen = nullptr;
    FunType_AFCKeyValueRead lpf_AFCKeyValueRead = nullptr;
    FunType_AFCKeyValueClose lpf_AFCKeyValueClose = nullptr;
    FunType_AFCRemovePath lpf_AFCRemovePath = nullptr;
    FunType_AFCRenamePath lpf_AFCRenamePath = nullptr;
    FunType_AFCFileRefOpen lpf_AFCFileRefOpen = nullptr;
    FunType_AFCFileRefClose lpf_AFCFileRefClose = nullptr;
    FunType_AFCFileRefRead lpf_AFCFileRefRead = nullptr;
    FunType_AFCFileRefWrite lpf_AFCFileRefWrite = nullptr;
    FunType_AFCFlushData lpf_AFCFlushData = nullptr;
    FunType_AFCFileRefSeek lpf_AFCFileRefSeek = nullptr;
    FunType_AFCFileRefTell lpf_AFCFileRefTell = nullptr;
    FunType_AFCFileRefSetFileSize lpf_AFCFileRefSetFileSize = nullptr;
    FunType_AMDeviceTransferApplication lpf_AMDeviceTransferApplication = nullptr;
};

// The one table of the process: made by the module's constructor, freed by its destructor.
extern TAMoblieDeviceFuncModule* MobileDeviceFuncs;

// Reading text out of the string objects the library returns. Looked up beside the
// table when the CoreFoundation library loads; null when it does not offer them.
struct TCoreFoundationTextReaders {
    FunType_CFStringGetCStringPtr lpf_CFStringGetCStringPtr = nullptr;
    FunType_CFRelease lpf_CFRelease = nullptr;
};
extern TCoreFoundationTextReaders CoreFoundationTextReaders;
