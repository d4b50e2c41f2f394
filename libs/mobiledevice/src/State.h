#pragma once
// The library's state behind the records it hands out, and the tables that find it.
#include "AfcChannel.h"
#include "HandleTable.h"
#include "LockdownSession.h"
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
    am_device record{};
    std::vector<char> serial;  // the UDID, NUL-terminated; record.serial points here
    std::string udid;
    uint32_t muxHandle = 0;  // usbmuxd's id for this attachment
    uint64_t session = 0;    // the monitoring session that announced it
    std::atomic<bool> attached{true};
    std::mutex lock;                            // one call at a time per device
    std::shared_ptr<PhoneLink> link;            // while connected
    std::unique_ptr<LockdownSession> lockdown;  // while a session runs
};

struct ServiceState {
    ~ServiceState() { lockdownd_service_descriptor_free(descriptor); }
    afc_connection record{};
    const am_device* owner = nullptr;
    std::shared_ptr<PhoneLink> link;
    lockdownd_service_descriptor_t descriptor = nullptr;
};

// A read of a file sent ahead of need, and the buffer its bytes go to.
struct AheadRead {
    std::unique_ptr<char[]> buffer;
    ParkedRead parked;
};

// What the library knows of a file it opened on the phone: the caller's position in it,
// when known, bytes already read from the phone beyond that position, and the reads of the
// next pieces while they are in flight (oldest first).
struct OpenFile {
    static constexpr size_t kReadsInFlight = 2;
    bool append = false;        // opened in an append mode: writes go to the end
    bool changes = false;       // opened to write, written to or resized: its close reports
    bool positionKnown = true;  // a file starts at 0 when opened
    uint64_t position = 0;
    std::unique_ptr<char[]> ahead;  // read ahead; the phone's position is past these bytes
    size_t aheadEnd = 0;            // bytes held in `ahead`
    size_t aheadAt = 0;             // first byte of `ahead` not handed out yet
    AheadRead reads[kReadsInFlight];
    size_t firstRead = 0;  // the oldest read in flight, when readsInFlight > 0
    size_t readsInFlight = 0;
    // The phone said end of file after the bytes handed out last: the next read gives 0.
    bool endPending = false;
    size_t buffered() const { return aheadEnd - aheadAt; }
    void dropAhead()
    {
        aheadEnd = aheadAt = 0;
        endPending = false;
    }
};

// The attributes of a file-info request asked for ahead of its call.
struct PrefetchedInfo {
    afc_error_t result = AFC_E_SUCCESS;
    std::vector<std::string> pairs;
};

struct AfcState {
    afc_connection record{};
    const am_device* owner = nullptr;
    std::shared_ptr<PhoneLink> link;
    std::mutex lock;                                  // one exchange with the phone at a time on this connection
    std::unique_ptr<AfcChannel> channel;              // ends before `link`
    std::unordered_map<uint64_t, OpenFile> files;     // by the phone's handle
    std::vector<std::unique_ptr<char[]>> spareAhead;  // read-ahead buffers of closed files, for the next
    // Attributes of the entries of the listing being read (`prefetchOwner`), asked for
    // together; each is handed out once, and all are dropped when anything changes.
    const void* prefetchOwner = nullptr;
    std::unordered_map<std::string, PrefetchedInfo> prefetched;
    void dropPrefetched()
    {
        prefetchOwner = nullptr;
        prefetched.clear();
    }
};

// A listing or a key/value list read from the file service, handed out piece by piece.
struct ListState {
    std::vector<std::string> items;
    size_t next = 0;
    char* take() { return next < items.size() ? &items[next++][0] : nullptr; }
    // For a folder listing: where it came from, so that its entries' attributes can be
    // asked for together when it is read.
    std::weak_ptr<AfcState> afc;
    std::string folder;
    bool prefetchDone = false;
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
std::shared_ptr<DeviceState> recordForAttach(const char* udid, uint32_t muxHandle, uint32_t productId, uint64_t session,
                                             std::vector<std::shared_ptr<DeviceState>>* superseded);
// The record of a detached attachment of this session (marked detached), or null.
std::shared_ptr<DeviceState> recordForDetach(uint32_t muxHandle, uint64_t session);

// The record of an attachment of this session that has just been paired, when it is not
// connected (a connected one needs no new announcement); else null.
std::shared_ptr<DeviceState> recordForPairing(const char* udid, uint32_t muxHandle, uint64_t session);

// Closes the services and file-service connections started on a device.
void closeServicesOf(const am_device* device);

// Ends a device's session and connection and closes its services. Hold state.lock.
void releaseConnection(DeviceState& state);

}  // namespace mobiledevice
