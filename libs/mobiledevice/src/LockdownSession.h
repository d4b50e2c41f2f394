#pragma once
// A lockdown session spoken here rather than through libimobiledevice's client, whose TLS
// handshake pauses a tenth of a second each time the phone's answer is not there yet:
// query, version, pair check, session (over TLS when the phone asks), then services and
// values, and StopSession at the end. Pairing itself, the phone's trust prompt included,
// is left to libimobiledevice.
#include "TlsLink.h"

#include <libimobiledevice/libimobiledevice.h>
#include <libimobiledevice/lockdown.h>
#include <plist/plist.h>

#include <memory>
#include <string>

namespace mobiledevice {

class LockdownSession {
public:
    // Connects to lockdownd and starts a session as the host of the phone's pair record.
    static lockdownd_error_t open(idevice_t device, const char* label, std::unique_ptr<LockdownSession>* out);
    ~LockdownSession();  // StopSession, then the connection ends
    LockdownSession(const LockdownSession&) = delete;
    LockdownSession& operator=(const LockdownSession&) = delete;

    lockdownd_error_t startService(const char* name, lockdownd_service_descriptor_t* out);
    // The value of `key` in the phone's default domain (a copy for the caller to free).
    lockdownd_error_t getValue(const char* key, plist_t* value);

private:
    LockdownSession() = default;
    lockdownd_error_t connect(idevice_t device);
    lockdownd_error_t handshake(idevice_t device, const std::string& udid);
    // Sends `request` (with the label and "Request": name) and takes the answer, checked
    // as libimobiledevice checks it; `answer` receives it when wanted.
    lockdownd_error_t exchange(const char* name, plist_t request, plist_t* answer = nullptr);
    bool sendPlist(plist_t message);
    bool receivePlist(plist_t* message);
    bool receiveBytes(char* into, size_t size);

    idevice_connection_t conn_ = nullptr;
    int fd_ = -1;
    std::unique_ptr<TlsLink> tls_;
    std::string label_;
    std::string sessionId_;
};

}  // namespace mobiledevice
