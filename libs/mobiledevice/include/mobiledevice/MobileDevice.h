/* The mobile device library (libiTunesMobileDevice.so): the functions and records through
 * which the viewer reaches an iPhone, built over libimobiledevice and usbmuxd.
 *
 * Records are owned by the library. An am_device record stays valid for as long as the
 * library is loaded, also after its phone has gone: calls on it then fail with an error
 * code. Result codes: 0 is success. AMDevice* functions return kAMD* codes (never 1).
 * AFC* functions return the file service's own status codes (8 not found, 10 permission
 * denied, 30 connection to the phone lost, ...; see AFC_E_* of libimobiledevice). */
#ifndef CHATVANE_MOBILEDEVICE_MOBILEDEVICE_H
#define CHATVANE_MOBILEDEVICE_MOBILEDEVICE_H

#include "mobiledevice/CoreFoundation.h"

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(_WIN32)
#define AMD_EXPORT __declspec(dllexport)
#else
#define AMD_EXPORT __attribute__((visibility("default")))
#endif

/* One phone as announced by a notification. device_id is a number the library gives each
 * phone (by its UDID) for the life of the process, so a phone plugged in again keeps it;
 * product_id is its USB product id; serial is its UDID. */
typedef struct am_device {
    unsigned char unknown0[16];
    uint32_t device_id;  /* offset 16 */
    uint32_t product_id; /* offset 20 */
    char* serial;        /* offset 24 */
    uint32_t unknown1;
    unsigned char unknown2[4];
    uint32_t lockdown_conn;
    unsigned char unknown3[8];
    unsigned char unknown4[97];
    unsigned char unknown5[8];
} am_device;

enum {
    ADNCI_MSG_CONNECTED = 1,
    ADNCI_MSG_DISCONNECTED = 2,
    ADNCI_MSG_UNSUBSCRIBED = 3 /* not sent by this library */
};

typedef struct am_device_notification_callback_info {
    am_device* dev;
    uint32_t msg;
} am_device_notification_callback_info;

/* Called on the library's monitor thread, or, for a second subscriber, for phones already
 * present on the subscribing thread inside AMDeviceNotificationSubscribe. The info and the
 * record pointer may be kept; do not subscribe or unsubscribe from inside the callback
 * (such calls fail with kAMDBusyError), and do not block waiting for another thread that
 * is calling into the notification functions. */
typedef void (*am_device_notification_callback)(am_device_notification_callback_info* value);

typedef struct am_device_notification {
    uint32_t unknown0;
    uint32_t unknown1;
    uint32_t unknown2;
    am_device_notification_callback callback;
    uint32_t unknown3;
} am_device_notification;

/* A started service, and an open file-service connection. */
typedef struct afc_connection {
    uint32_t handle;
    uint32_t unknown0;
    uint8_t unknown1;
    uint8_t padding[3];
    uint32_t unknown2;
    uint32_t unknown3;
    uint32_t unknown4;
    uint32_t fs_block_size;
    uint32_t sock_block_size;
    uint32_t io_timeout;
    void* afc_lock;
    uint32_t context;
} afc_connection;

typedef struct afc_directory afc_directory;   /* opaque */
typedef struct afc_dictionary afc_dictionary; /* opaque */

/* Result codes of the AMDevice* functions. */
#define kAMDSuccess 0u
#define kAMDLockdownErrorBase 0xE8000000u    /* + |lockdownd_error_t| of libimobiledevice */
#define kAMDDeviceErrorBase 0xE8010000u      /* + |idevice_error_t| */
#define kAMDInvalidArgumentError 0xE8020001u /* null or unknown record, key or name */
#define kAMDDeviceDisconnectedError 0xE8020002u
#define kAMDNotConnectedError 0xE8020003u /* AMDeviceConnect has not succeeded */
#define kAMDSessionInactiveError 0xE8020004u
#define kAMDUnsupportedError 0xE8020005u
#define kAMDBusyError 0xE8020006u /* (un)subscribing from inside a callback */
#define kAMDNoResourcesError 0xE8020007u
#define kAMDNotificationError 0xE8020008u /* usbmuxd refused the subscription */

/* Notifications. The arguments unused0..dn_unknown3 are ignored. */
AMD_EXPORT uint32_t AMDeviceNotificationSubscribe(am_device_notification_callback callback, uint32_t unused0,
                                                  uint32_t unused1, uint32_t dn_unknown3,
                                                  am_device_notification** notification);
AMD_EXPORT uint32_t AMDeviceNotificationUnsubscribe(am_device_notification* notification);

/* Connect opens lockdownd and starts a session (pairing first when this computer has no
 * pair record for the phone). Disconnect ends the session and the connection, and closes
 * the services and file-service connections started on the device. */
AMD_EXPORT uint32_t AMDeviceConnect(am_device* device);
AMD_EXPORT uint32_t AMDeviceDisconnect(am_device* device);
AMD_EXPORT int32_t AMDeviceIsPaired(am_device* device);         /* non-zero: a pair record exists */
AMD_EXPORT uint32_t AMDeviceValidatePairing(am_device* device); /* 0: the phone accepted the pairing */
AMD_EXPORT uint32_t AMDeviceStartSession(am_device* device);
AMD_EXPORT uint32_t AMDeviceStopSession(am_device* device);
/* Starts a lockdown service by name; *handle receives the service record. `unknown` is ignored. */
AMD_EXPORT uint32_t AMDeviceStartService(am_device* device, CFStringRef service_name, afc_connection** handle,
                                         uint32_t* unknown);
/* A new string object with the lockdown value of key (global domain; `unknow` is ignored),
 * a property-list object for values that are not strings, or null. Release it. */
AMD_EXPORT CFStringRef AMDeviceCopyValue(am_device* device, uint32_t unknow, CFStringRef cfstring);

/* The file service. io_timeout is ignored (the transport's own time-outs apply). */
AMD_EXPORT uint32_t AFCConnectionOpen(afc_connection* conn, uint32_t io_timeout, afc_connection** pconn);
AMD_EXPORT uint32_t AFCConnectionClose(afc_connection* conn);
AMD_EXPORT uint32_t AFCDirectoryOpen(afc_connection* conn, const char* path, afc_directory** dir);
/* Next entry name ("." and ".." included), or *dirent = null at the end. */
AMD_EXPORT uint32_t AFCDirectoryRead(afc_connection* conn, afc_directory* dir, char** dirent);
AMD_EXPORT uint32_t AFCDirectoryClose(afc_connection* conn, afc_directory* dir);
AMD_EXPORT uint32_t AFCDirectoryCreate(afc_connection* conn, const char* path);
AMD_EXPORT uint32_t AFCDeviceInfoOpen(afc_connection* conn, afc_dictionary** dict);
AMD_EXPORT uint32_t AFCFileInfoOpen(afc_connection* conn, const char* path, afc_dictionary** dict);
/* Next key/value pair, or 0 with *key = *val = null at the end. */
AMD_EXPORT uint32_t AFCKeyValueRead(afc_dictionary* dict, char** key, char** val);
AMD_EXPORT uint32_t AFCKeyValueClose(afc_dictionary* dict);
AMD_EXPORT uint32_t AFCRemovePath(afc_connection* conn, const char* path);
AMD_EXPORT uint32_t AFCRenamePath(afc_connection* conn, const char* old_path, const char* new_path);
/* mode: 1 r, 2 r+, 3 w, 4 w+, 5 a, 6 a+ (passed to the phone unchanged); unknow is ignored. */
AMD_EXPORT uint32_t AFCFileRefOpen(afc_connection* conn, const char* path, int32_t mode, int32_t unknow,
                                   uint64_t* handle);
AMD_EXPORT uint32_t AFCFileRefClose(afc_connection* conn, uint64_t handle);
/* *len: bytes wanted on the way in, bytes read on the way out (0 at the end of the file). */
AMD_EXPORT uint32_t AFCFileRefRead(afc_connection* conn, uint64_t handle, void* buffer, uint32_t* len);
AMD_EXPORT uint32_t AFCFileRefWrite(afc_connection* conn, uint64_t handle, const void* buffer, uint32_t len);
/* Writes are sent at once, so there is nothing to flush; checks the connection only. */
AMD_EXPORT uint32_t AFCFlushData(afc_connection* conn, uint64_t handle);
/* origin: 0 from the start (pos unsigned), 1 from the current position or 2 from the end
 * (pos taken as a signed 32-bit offset, so that it can go backwards). */
AMD_EXPORT uint32_t AFCFileRefSeek(afc_connection* conn, uint64_t handle, uint32_t pos, uint32_t origin);
AMD_EXPORT uint32_t AFCFileRefTell(afc_connection* conn, uint64_t handle, uint32_t* position);
AMD_EXPORT uint32_t AFCFileRefSetFileSize(afc_connection* conn, uint64_t handle, uint32_t size);

/* Installing applications is not offered: always kAMDUnsupportedError. */
AMD_EXPORT uint32_t AMDeviceTransferApplication(void);

#ifdef __cplusplus
}
#endif

#endif
