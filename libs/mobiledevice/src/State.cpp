/*
 * Holds the library's tables and attachment history, made once on the heap and never freed.
 * usbmuxd events pass through recordForAttach, recordForDetach and recordForPairing. These match
 * records by UDID, usbmuxd handle and monitoring session under one lock. releaseConnection and
 * closeServicesOf end what a device has open.
 */
#include "State.h"

#include "NoSigpipe.h"

#include <cstring>
#include <map>

namespace mobiledevice {
namespace {

// The attachment history and the UDID numbering, under one lock.
struct Attachments {
    std::mutex lock;
    std::vector<std::shared_ptr<DeviceState>> records;
    // Each UDID keeps the device_id first given to it, across attachments and sessions.
    std::map<std::string, uint32_t> deviceIds;
};

// The library's state is made once and never destroyed: usbmuxd's monitor thread may
// still call in while the process exits, after static objects would have gone.
Attachments& attachments()
{
    static auto* all = new Attachments();
    return *all;
}

template <class State> HandleTable<State>& lastingTable()
{
    static auto* table = new HandleTable<State>();
    return *table;
}

}  // namespace

HandleTable<DeviceState>& devices() { return lastingTable<DeviceState>(); }

HandleTable<ServiceState>& services() { return lastingTable<ServiceState>(); }

HandleTable<AfcState>& afcConnections() { return lastingTable<AfcState>(); }

HandleTable<ListState>& directories()
{
    static auto* table = new HandleTable<ListState>();
    return *table;
}

// A separate table from directories, although it holds the same type: lastingTable<ListState>
// would hand both callers one shared table.
HandleTable<ListState>& dictionaries()
{
    static auto* table = new HandleTable<ListState>();
    return *table;
}

std::shared_ptr<DeviceState> recordForAttach(const char* udid, uint32_t muxHandle, uint32_t productId, uint64_t session,
                                             std::vector<std::shared_ptr<DeviceState>>* superseded)
{
    Attachments& all = attachments();
    std::lock_guard<std::mutex> guard(all.lock);
    // A repeated add for the same attachment in this session returns its record and supersedes
    // nothing.
    for (const auto& state : all.records)
        if (state->attached && state->session == session && state->muxHandle == muxHandle && state->udid == udid)
            return state;
    // exchange(false) collects each still-attached older record of this phone once, from any
    // session.
    for (const auto& state : all.records)
        if (state->udid == udid && state->attached.exchange(false))
            superseded->push_back(state);
    auto& id = all.deviceIds[udid];
    // operator[] inserts 0 for a new UDID, so the map's size is its number. The first phone gets
    // 1, a second phone gets 2, and a returning phone keeps its number.
    if (id == 0)
        id = static_cast<uint32_t>(all.deviceIds.size());
    auto state = std::make_shared<DeviceState>();
    state->udid = udid;
    state->muxHandle = muxHandle;
    state->session = session;
    // The copy includes the NUL, and the vector is never resized afterwards, so record.serial
    // stays valid.
    state->serial.assign(udid, udid + strlen(udid) + 1);
    state->record.device_id = id;
    state->record.product_id = productId;
    state->record.serial = state->serial.data();
    // Records are never freed: callers may hold them for as long as the library lives.
    all.records.push_back(state);
    devices().add(&state->record, state);
    return state;
}

std::shared_ptr<DeviceState> recordForDetach(uint32_t muxHandle, uint64_t session)
{
    Attachments& all = attachments();
    std::lock_guard<std::mutex> guard(all.lock);
    // Searched newest first, so only the latest matching record is marked detached.
    for (auto it = all.records.rbegin(); it != all.records.rend(); ++it)
        if ((*it)->muxHandle == muxHandle && (*it)->session == session) {
            (*it)->attached = false;
            return *it;
        }
    return nullptr;
}

std::shared_ptr<DeviceState> recordForPairing(const char* udid, uint32_t muxHandle, uint64_t session)
{
    std::shared_ptr<DeviceState> found;
    {
        Attachments& all = attachments();
        std::lock_guard<std::mutex> guard(all.lock);
        // There is no break, so the last, newest match wins.
        for (const auto& state : all.records)
            if (state->attached && state->session == session && state->muxHandle == muxHandle && state->udid == udid)
                found = state;
    }
    if (!found)
        return nullptr;
    // `link` is read under the device's own lock, which is taken only after the attachments lock
    // is released.
    std::lock_guard<std::mutex> guard(found->lock);
    return found->link ? nullptr : found;
}

void closeServicesOf(const am_device* device)
{
    const NoSigpipe quiet;
    // Entries dropped here may end their connections, and writes to a phone that is gone would
    // otherwise raise SIGPIPE.
    services().takeIf([device](const ServiceState& s) { return s.owner == device; });
    afcConnections().takeIf([device](const AfcState& s) { return s.owner == device; });
}

void releaseConnection(DeviceState& state)
{
    const NoSigpipe quiet;
    // The session goes first, while the link it ends through still stands. Services sharing the
    // link come next, and the link goes last.
    state.lockdown.reset();
    closeServicesOf(&state.record);
    state.link.reset();
}

}  // namespace mobiledevice
