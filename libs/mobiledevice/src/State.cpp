#include "State.h"

#include <cstring>
#include <map>

namespace mobiledevice {
namespace {

// Guards the attachment history and the UDID numbering.
std::mutex g_attachLock;
std::vector<std::shared_ptr<DeviceState>> g_attachments;
std::map<std::string, uint32_t> g_deviceIds;

}  // namespace

HandleTable<DeviceState>& devices()
{
    static HandleTable<DeviceState> table;
    return table;
}

HandleTable<ServiceState>& services()
{
    static HandleTable<ServiceState> table;
    return table;
}

HandleTable<AfcState>& afcConnections()
{
    static HandleTable<AfcState> table;
    return table;
}

HandleTable<ListState>& directories()
{
    static HandleTable<ListState> table;
    return table;
}

HandleTable<ListState>& dictionaries()
{
    static HandleTable<ListState> table;
    return table;
}

std::shared_ptr<DeviceState> recordForAttach(const char* udid, uint32_t muxHandle, uint32_t productId,
                                             uint64_t session, std::vector<std::shared_ptr<DeviceState>>* superseded)
{
    std::lock_guard<std::mutex> guard(g_attachLock);
    for (const auto& state : g_attachments)
        if (state->attached && state->session == session && state->muxHandle == muxHandle && state->udid == udid)
            return state;
    for (const auto& state : g_attachments)
        if (state->udid == udid && state->attached.exchange(false))
            superseded->push_back(state);
    auto& id = g_deviceIds[udid];
    if (id == 0)
        id = static_cast<uint32_t>(g_deviceIds.size());
    auto state = std::make_shared<DeviceState>();
    state->udid = udid;
    state->muxHandle = muxHandle;
    state->session = session;
    state->serial.assign(udid, udid + strlen(udid) + 1);
    state->record.device_id = id;
    state->record.product_id = productId;
    state->record.serial = state->serial.data();
    // Records are never freed: callers may hold them for as long as the library lives.
    g_attachments.push_back(state);
    devices().add(&state->record, state);
    return state;
}

std::shared_ptr<DeviceState> recordForDetach(uint32_t muxHandle, uint64_t session)
{
    std::lock_guard<std::mutex> guard(g_attachLock);
    for (auto it = g_attachments.rbegin(); it != g_attachments.rend(); ++it)
        if ((*it)->muxHandle == muxHandle && (*it)->session == session) {
            (*it)->attached = false;
            return *it;
        }
    return nullptr;
}

void closeServicesOf(const am_device* device)
{
    services().takeIf([device](const ServiceState& s) { return s.owner == device; });
    afcConnections().takeIf([device](const AfcState& s) { return s.owner == device; });
}

void releaseConnection(DeviceState& state)
{
    if (state.lockdown) {
        lockdownd_client_free(state.lockdown);
        state.lockdown = nullptr;
    }
    closeServicesOf(&state.record);
    state.link.reset();
}

}  // namespace mobiledevice
