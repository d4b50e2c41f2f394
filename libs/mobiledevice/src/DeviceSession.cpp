// Connecting to a phone: lockdownd, pairing, the session, values and services.
#include "ErrorCodes.h"
#include "NoSigpipe.h"
#include "PairRecord.h"
#include "PlistText.h"
#include "State.h"

#include <plist/plist.h>

#include <cstdlib>
#include <string>

namespace mobiledevice {
namespace {

// Sent as the Label of every lockdown request and passed to libimobiledevice when pairing.
const char* const kLabel = "chatvane";

// Opens lockdownd with the standard handshake: query, version, pair record (pairing
// when there is none: the phone then asks its user to trust this computer), session.
uint32_t openSession(DeviceState& state)
{
    // LockdownSession::open fills state.lockdown only on success, so after a failure the state
    // still has no session and later calls see it as inactive.
    return fromLockdown(LockdownSession::open(state.link->device, kLabel, &state.lockdown));
}

// Ends the session and the lockdown connection (StopSession, then Goodbye).
uint32_t closeSession(DeviceState& state)
{
    // With no session there is nothing to stop, so the call reports an inactive session.
    if (!state.lockdown)
        return kAMDSessionInactiveError;
    // Resetting the pointer runs the session's destructor, which sends StopSession when a session
    // ID is held and then disconnects.
    state.lockdown.reset();
    return kAMDSuccess;
}

// A device counts as paired when its stored pair record has a HostID that is text; a missing
// record or a HostID of another type counts as unpaired.
bool hasPairRecord(const std::string& udid)
{
    const OwnedPlist record = readPairRecord(udid);
    plist_t host = record ? plist_dict_get_item(record.get(), "HostID") : nullptr;
    return host && plist_get_node_type(host) == PLIST_STRING;
}

// Text values become CFStrings directly. Any other value goes through XML and comes back as
// whatever property list object that XML parses to (a number, a dictionary and so on), cast to the
// return type.
CFStringRef valueObject(plist_t value)
{
    if (!value)
        return nullptr;
    if (plist_get_node_type(value) == PLIST_STRING) {
        // A text with a NUL byte is cut there, as a C string is.
        return CFStringCreateWithCString(nullptr, plistText(value).c_str(), kCFStringEncodingUTF8);
    }
    char* xml = nullptr;
    uint32_t length = 0;
    // plist_to_xml allocates the text; when it fails, xml stays null and the result is null.
    plist_to_xml(value, &xml, &length);
    CFPropertyListRef out = xml ? CFPropertyListCreateFromXMLData(nullptr, xml, 0, nullptr) : nullptr;
    free(xml);
    return static_cast<CFStringRef>(out);
}

}  // namespace
}  // namespace mobiledevice

using namespace mobiledevice;

extern "C" {

uint32_t AMDeviceConnect(am_device* device)
{
    const NoSigpipe quiet;
    const auto state = devices().find(device);
    if (!state)
        return kAMDInvalidArgumentError;
    std::lock_guard<std::mutex> guard(state->lock);
    // A device that is no longer attached is refused before any connection is tried.
    if (!state->attached)
        return kAMDDeviceDisconnectedError;
    // Connecting again keeps the existing link and its session unchanged.
    if (state->link)
        return kAMDSuccess;
    idevice_t idev = nullptr;
    // The phone is looked up through usbmuxd only, by the UDID stored in the state.
    const idevice_error_t e = idevice_new_with_options(&idev, state->udid.c_str(), IDEVICE_LOOKUP_USBMUX);
    if (e != IDEVICE_E_SUCCESS)
        return fromDevice(e);
    try {
        state->link = std::make_shared<PhoneLink>(idev);
    } catch (...) {
        // The link was not made, so idev is freed here.
        idevice_free(idev);
        return kAMDNoResourcesError;
    }
    // Connecting also opens the lockdown session. When that fails, the link is dropped so the
    // device counts as not connected, and a later AMDeviceConnect starts over.
    const uint32_t result = openSession(*state);
    if (result != kAMDSuccess)
        state->link.reset();
    return result;
}

uint32_t AMDeviceDisconnect(am_device* device)
{
    const NoSigpipe quiet;
    const auto state = devices().find(device);
    if (!state)
        return kAMDInvalidArgumentError;
    std::lock_guard<std::mutex> guard(state->lock);
    releaseConnection(*state);
    // Disconnecting reports success for any known device, whether or not it had a connection.
    return kAMDSuccess;
}

int32_t AMDeviceIsPaired(am_device* device)
{
    const auto state = devices().find(device);
    if (!state)
        return 0;
    // Only the stored pair record is checked: the phone is not asked and the state's lock is not
    // taken.
    return hasPairRecord(state->udid) ? 1 : 0;
}

uint32_t AMDeviceValidatePairing(am_device* device)
{
    const NoSigpipe quiet;
    const auto state = devices().find(device);
    if (!state)
        return kAMDInvalidArgumentError;
    std::lock_guard<std::mutex> guard(state->lock);
    if (!state->link)
        return kAMDNotConnectedError;
    // A phone starts a session only for a host it is paired with; reopening one is the
    // check libimobiledevice's handshake relies on for current phones.
    if (!state->lockdown)
        return openSession(*state);
    // An open session already passed the handshake, which pairing requires, so nothing is sent.
    return kAMDSuccess;
}

uint32_t AMDeviceStartSession(am_device* device)
{
    const NoSigpipe quiet;
    const auto state = devices().find(device);
    if (!state)
        return kAMDInvalidArgumentError;
    std::lock_guard<std::mutex> guard(state->lock);
    if (!state->link)
        return kAMDNotConnectedError;
    if (!state->attached)
        return kAMDDeviceDisconnectedError;
    // An open session is reused, so StartSession never opens a second one.
    return state->lockdown ? kAMDSuccess : openSession(*state);
}

uint32_t AMDeviceStopSession(am_device* device)
{
    const NoSigpipe quiet;
    const auto state = devices().find(device);
    if (!state)
        return kAMDInvalidArgumentError;
    std::lock_guard<std::mutex> guard(state->lock);
    return closeSession(*state);
}

uint32_t AMDeviceStartService(am_device* device, CFStringRef service_name, afc_connection** handle, uint32_t*)
{
    const NoSigpipe quiet;
    const auto state = devices().find(device);
    // The name must be readable as a UTF-8 C string pointer without copying; otherwise the call
    // fails as an invalid argument.
    const char* name = CFStringGetCStringPtr(service_name, kCFStringEncodingUTF8);
    if (!state || !name || !handle)
        return kAMDInvalidArgumentError;
    std::lock_guard<std::mutex> guard(state->lock);
    if (!state->link)
        return kAMDNotConnectedError;
    // Services are started through the session, so one must be open.
    if (!state->lockdown)
        return kAMDSessionInactiveError;
    lockdownd_service_descriptor_t descriptor = nullptr;
    const lockdownd_error_t e = state->lockdown->startService(name, &descriptor);
    if (e != LOCKDOWN_E_SUCCESS)
        return fromLockdown(e);
    try {
        // The service holds a share of the phone link, which keeps the link alive for as long as
        // the service state lives.
        auto service = std::make_shared<ServiceState>();
        service->descriptor = descriptor;
        service->owner = device;
        service->link = state->link;
        // The record's handle is the service's port; the caller receives a pointer to the record,
        // which is also its key in services().
        service->record.handle = descriptor->port;
        services().add(&service->record, service);
        *handle = &service->record;
        return kAMDSuccess;
    } catch (...) {
        // No state owns the descriptor yet, so it is freed here.
        lockdownd_service_descriptor_free(descriptor);
        return kAMDNoResourcesError;
    }
}

CFStringRef AMDeviceCopyValue(am_device* device, uint32_t, CFStringRef cfstring)
{
    const NoSigpipe quiet;
    const auto state = devices().find(device);
    const char* key = CFStringGetCStringPtr(cfstring, kCFStringEncodingUTF8);
    if (!state || !key)
        return nullptr;
    std::lock_guard<std::mutex> guard(state->lock);
    // Values are read only through an open session; without one the result is null and no error
    // code is given.
    if (!state->lockdown)
        return nullptr;
    plist_t value = nullptr;
    const lockdownd_error_t e = state->lockdown->getValue(key, &value);
    // The returned object is the caller's. The copy made by getValue is freed here whether or not
    // it was converted.
    CFStringRef out = e == LOCKDOWN_E_SUCCESS ? valueObject(value) : nullptr;
    if (value)
        plist_free(value);
    return out;
}

// Application transfer is not offered; the call reports kAMDUnsupportedError.
uint32_t AMDeviceTransferApplication(void) { return kAMDUnsupportedError; }

}  // extern "C"
