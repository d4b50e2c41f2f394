#pragma once
// The library's state behind the records it hands out, and the tables that find it.
#include "HandleTable.h"
#include "mobiledevice/MobileDevice.h"

#include <libimobiledevice/afc.h>
#include <libimobiledevice/libimobiledevice.h>
#include <libimobiledevice/lockdown.h>

#include <atomic>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace mobiledevice {

// One open connection to a phone through usbmuxd; services opened on it share it.
struct PhoneLink {
    explicit PhoneLink(idevice_t d) : device(d) {}
    ~PhoneLink() { idevice_free(device); }
    PhoneLink(const PhoneLink&) = delete;
    PhoneLink& operator=(const PhoneLink&) = delete;
    idevice_t device;
};

struct DeviceState {
    am_device record {};
    std::vector<char> serial;       // the UDID, NUL-terminated; record.serial points here
    std::string udid;
    uint32_t muxHandle = 0;         // usbmuxd's id for this attachment
    uint64_t session = 0;           // the monitoring session that announced it
    std::atomic<bool> attached{true};
    std::mutex lock;                // one call at a time per device
    std::shared_ptr<PhoneLink> link;          // while connected
    lockdownd_client_t lockdown = nullptr;    // while a session runs
};

struct ServiceState {
    ~ServiceState() { lockdownd_service_descriptor_free(descriptor); }
    afc_connection record {};
    const am_device* owner = nullptr;
    std::shared_ptr<PhoneLink> link;
    lockdownd_service_descriptor_t descriptor = nullptr;
};

// What the library knows of a file it opened on the phone: the caller's position in it,
// when known, and bytes already read from the phone beyond that position.
struct OpenFile {
    bool append = false;        // opened in an append mode: writes go to the end
    bool positionKnown = true;  // a file starts at 0 when opened
    uint64_t position = 0;
    std::unique_ptr<char[]> ahead;  // read ahead; the phone's position is past these bytes
    size_t aheadEnd = 0;            // bytes held in `ahead`
    size_t aheadAt = 0;             // first byte of `ahead` not handed out yet
    size_t buffered() const { return aheadEnd - aheadAt; }
    void dropAhead() { aheadEnd = aheadAt = 0; }
};

struct AfcState {
    ~AfcState() { afc_client_free(client); }
    afc_connection record {};
    const am_device* owner = nullptr;
    std::shared_ptr<PhoneLink> link;
    afc_client_t client = nullptr;
    std::mutex filesLock;  // one file operation at a time on this connection
    std::unordered_map<uint64_t, OpenFile> files;  // by the phone's handle
    std::unique_ptr<char[]> spareAhead;  // the read-ahead buffer of a closed file, for the next
};

// A listing or a key/value list read from the file service, handed out piece by piece.
struct ListState {
    ~ListState() { afc_dictionary_free(items); }
    char** items = nullptr;
    size_t next = 0;
    char* take()
    {
        if (!items || !items[next])
            return nullptr;
        return items[next++];
    }
};

HandleTable<DeviceState>& devices();
HandleTable<ServiceState>& services();
HandleTable<AfcState>& afcConnections();
HandleTable<ListState>& directories();
HandleTable<ListState>& dictionaries();

// The device record for an attachment announced by usbmuxd: the one already made for
// this attachment in this monitoring session, or a new one. Monitoring restarts when the
// first subscriber arrives after none; usbmuxd may then reuse its ids, so records of an
// earlier session are never reused. Older records of the same phone count as detached
// and are put in `superseded` so that their connections can be released.
std::shared_ptr<DeviceState> recordForAttach(const char* udid, uint32_t muxHandle, uint32_t productId,
                                             uint64_t session, std::vector<std::shared_ptr<DeviceState>>* superseded);
// The record of a detached attachment of this session (marked detached), or null.
std::shared_ptr<DeviceState> recordForDetach(uint32_t muxHandle, uint64_t session);

// Closes the services and file-service connections started on a device.
void closeServicesOf(const am_device* device);

// Ends a device's session and connection and closes its services. Hold state.lock.
void releaseConnection(DeviceState& state);

}  // namespace mobiledevice
