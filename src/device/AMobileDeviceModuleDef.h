/*
 * Declares the function-pointer types for the rows of the binding's function table and for the two
 * text readers kept beside it, plus the constants that locate and drive the libraries.
 * InitialModule joins the support base folder with a folder constant and a platform library name,
 * loads that file, and casts each named symbol to the matching type declared here. Each type must
 * therefore mirror the real signature of its library function, or calls through the row go wrong.
 * The streams pass kOpenForReading or kOpenForWriting to the file-open row and keep the mode to
 * gate Read and Write.
 */
#pragma once
// Declarations for the binding to the mobile device library: its records (as the library
// lays them out), the function types of its table, and the binding's constants.
#include "mobiledevice/MobileDevice.h"

#include <array>
#include <cstdint>

// Row 1 to 3: the CoreFoundation library.
using FunType_CFStringCreateWithCString = CFStringRef (*)(CFAllocatorRef allocator, const char* data,
                                                          CFStringEncoding encoding);
using FunType_CFPropertyListCreateFromXMLData = CFPropertyListRef (*)(CFAllocatorRef allocator, const char* xmlData,
                                                                      uint32_t optionFlags, CFStringRef* errorString);
using FunType_CFPropertyListCreateXMLData = CFDataRef (*)(CFAllocatorRef allocator, CFPropertyListRef propertyList);

// Rows 4 to 34: the mobile device library.
using FunType_AMDeviceNotificationSubscribe = uint32_t (*)(am_device_notification_callback callback, uint32_t unused0,
                                                           uint32_t unused1, uint32_t dn_unknown3,
                                                           am_device_notification** notification);
using FunType_AMDeviceNotificationUnsubscribe = uint32_t (*)(am_device_notification* notification);
using FunType_AMDeviceConnect = uint32_t (*)(am_device* device);
using FunType_AMDeviceDisconnect = uint32_t (*)(am_device* device);
using FunType_AMDeviceIsPaired = int32_t (*)(am_device* device);
using FunType_AMDeviceValidatePairing = uint32_t (*)(am_device* device);
using FunType_AMDeviceStartSession = uint32_t (*)(am_device* device);
using FunType_AMDeviceStopSession = uint32_t (*)(am_device* device);
using FunType_AMDeviceStartService = uint32_t (*)(am_device* device, CFStringRef service_name, afc_connection** handle,
                                                  uint32_t* unknown);
using FunType_AMDeviceCopyValue = CFStringRef (*)(am_device* device, uint32_t unknow, CFStringRef cfstring);
using FunType_AFCConnectionOpen = uint32_t (*)(afc_connection* conn, uint32_t io_timeout, afc_connection** pconn);
using FunType_AFCConnectionClose = uint32_t (*)(afc_connection* conn);
using FunType_AFCDirectoryOpen = uint32_t (*)(afc_connection* conn, const char* path, afc_directory** dir);
using FunType_AFCDirectoryRead = uint32_t (*)(afc_connection* conn, afc_directory* dir, char** dirent);
using FunType_AFCDirectoryClose = uint32_t (*)(afc_connection* conn, afc_directory* dir);
using FunType_AFCDirectoryCreate = uint32_t (*)(afc_connection* conn, const char* path);
using FunType_AFCDeviceInfoOpen = uint32_t (*)(afc_connection* conn, afc_dictionary** dict);
using FunType_AFCFileInfoOpen = uint32_t (*)(afc_connection* conn, const char* path, afc_dictionary** dict);
using FunType_AFCKeyValueRead = uint32_t (*)(afc_dictionary* dict, char** key, char** val);
using FunType_AFCKeyValueClose = uint32_t (*)(afc_dictionary* dict);
using FunType_AFCRemovePath = uint32_t (*)(afc_connection* conn, const char* path);
using FunType_AFCRenamePath = uint32_t (*)(afc_connection* conn, const char* old_path, const char* new_path);
using FunType_AFCFileRefOpen = uint32_t (*)(afc_connection* conn, const char* path, int32_t mode, int32_t unknow,
                                            uint64_t* handle);
using FunType_AFCFileRefClose = uint32_t (*)(afc_connection* conn, uint64_t handle);
using FunType_AFCFileRefRead = uint32_t (*)(afc_connection* conn, uint64_t handle, void* buffer, uint32_t* len);
using FunType_AFCFileRefWrite = uint32_t (*)(afc_connection* conn, uint64_t handle, const void* buffer, uint32_t len);
using FunType_AFCFlushData = uint32_t (*)(afc_connection* conn, uint64_t handle);
using FunType_AFCFileRefSeek = uint32_t (*)(afc_connection* conn, uint64_t handle, uint32_t pos, uint32_t origin);
using FunType_AFCFileRefTell = uint32_t (*)(afc_connection* conn, uint64_t handle, uint32_t* position);
using FunType_AFCFileRefSetFileSize = uint32_t (*)(afc_connection* conn, uint64_t handle, uint32_t size);
using FunType_AMDeviceTransferApplication = uint32_t (*)();

// What taking text out of a string object needs (not rows of the table).
using FunType_CFStringGetCStringPtr = const char* (*)(CFStringRef string, CFStringEncoding encoding);
using FunType_CFRelease = void (*)(CFTypeRef object);

// Jailbreak status of a connected phone: which file service it let us start.
enum TJailBreakedStatus { jbsUnknown = 0, jbsTrue = 1, jbsFalse = 2 };

namespace amd {

// The two support folders below the base folder, and the library files in them.
constexpr const char* kMobileDeviceSupportFolder = "/Apple/Mobile Device Support/";
// Holds the CoreFoundation library. On Windows, this folder is also handed to SetDllDirectoryW
// before the device library loads.
constexpr const char* kApplicationSupportFolder = "/Apple/Apple Application Support/";
#if defined(_WIN32)
// Each library name is appended directly to a folder constant, which is why those constants end
// with a slash.
constexpr const char* kMobileDeviceLibrary = "iTunesMobileDevice.dll";
// Loaded from the application support folder, not from the folder the device library sits in.
constexpr const char* kCoreFoundationLibrary = "CoreFoundation.dll";
#elif defined(__APPLE__)
// macOS names, loaded by full path like the others.
constexpr const char* kMobileDeviceLibrary = "libiTunesMobileDevice.dylib";
constexpr const char* kCoreFoundationLibrary = "libCoreFoundation.dylib";
#else
// Any other platform uses these names; when the file is absent, the load fails and InitialModule
// returns false.
constexpr const char* kMobileDeviceLibrary = "libiTunesMobileDevice.so";
constexpr const char* kCoreFoundationLibrary = "libCoreFoundation.so";
#endif

// Lockdown service names; the first two are the file services the binding starts.
constexpr std::array<const char*, 12> kServiceNames = {"com.apple.afc",
                                                       "com.apple.afc2",
                                                       "com.apple.mobilebackup",
                                                       "com.apple.crashreportcopy",
                                                       "com.apple.mobile.debug_image_mount",
                                                       "com.apple.mobile.notification_proxy",
                                                       "com.apple.purpletestr",
                                                       "com.apple.mobile.software_update",
                                                       "com.apple.mobilesync",
                                                       "com.apple.screenshotr",
                                                       "com.apple.syslog_relay",
                                                       "com.apple.mobile.system_profiler"};

// AFC open modes the streams use.
constexpr uint8_t kOpenForReading = 2;
// Read and Write compare the stored mode for equality with these values, so a stream reads or
// writes but never both, and any other mode does neither.
constexpr uint8_t kOpenForWriting = 3;

}  // namespace amd
