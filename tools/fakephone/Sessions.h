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

// com.apple.mobile.notification_proxy: takes observations and posts, answers Shutdown
// with ProxyDeath.
void serveNotificationProxy(Hub& hub, Connection& conn, const Phone& phone);

// com.apple.mobile.installation_proxy: lists the phone's apps ("Browse").
void serveInstallationProxy(Hub& hub, Connection& conn, const Phone& phone);

// com.apple.mobilebackup2: DeviceLink messages; the phone backs up its own image.
void serveBackup(Hub& hub, Connection& conn, const Phone& phone);

// Starts TLS on a service connection when services are started with EnableServiceSSL;
// false when the handshake fails.
bool startServiceTls(Hub& hub, Connection& conn);

}  // namespace fakephone
