#pragma once
// This computer's pair record for a phone, as usbmuxd keeps it: HostID, SystemBUID and the
// certificates and keys of the pairing.
#include <plist/plist.h>

#include <memory>
#include <string>

namespace mobiledevice {

struct PlistFree {
    void operator()(void* node) const { plist_free(static_cast<plist_t>(node)); }
};
using OwnedPlist = std::unique_ptr<void, PlistFree>;

// The record for the phone `udid`; null when there is none.
OwnedPlist readPairRecord(const std::string& udid);

// The bytes of a data item of the record (a PEM certificate or key), or empty.
std::string recordData(plist_t record, const char* key);

}  // namespace mobiledevice
