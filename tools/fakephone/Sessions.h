#pragma once
// The three conversations fakephone holds on one accepted socket: usbmux requests
// first; after a Connect the same socket carries lockdownd or an AFC service.
#include "Hub.h"

#include <memory>

namespace fakephone {

// Serves one client socket until it closes, the phone detaches, or the server stops.
void serveUsbmux(Hub& hub, const std::shared_ptr<Connection>& conn);

// Lockdown on a connected device port (62078).
void serveLockdown(Hub& hub, Connection& conn, const Phone& phone);

// The file service over `phone`'s folder; "com.apple.afc" sees only the media folder.
void serveAfc(Hub& hub, Connection& conn, const Phone& phone, ServiceKind kind);

}  // namespace fakephone
