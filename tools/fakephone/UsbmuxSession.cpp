/*
 * Serves the usbmux protocol on one accepted socket: each request is a header plus a property
 * list, and each reply carries the request's tag. ListDevices, ReadBUID and pair record requests
 * loop back for the next request. Listen and Connect take over the socket for the rest of its
 * life: Listen as a sink that holds the socket open for the hub's pushes, Connect as a stream to
 * lockdown or to a service. connectToPhone registers the connection with the hub before replying,
 * so a detach can cut it, and after the service returns it frees any TLS state and deregisters.
 */
#include "Sessions.h"

#include "Packets.h"
#include "Wire.h"

#include <arpa/inet.h>

namespace fakephone {
namespace {

constexpr uint16_t kLockdownPort = 62078;

// usbmux result numbers
constexpr uint64_t kResultOk = 0;
constexpr uint64_t kResultBadCommand = 1;
constexpr uint64_t kResultBadDevice = 2;
constexpr uint64_t kResultRefused = 3;

bool sendResult(Connection& conn, uint32_t tag, uint64_t number)
{
    Plist msg(plist_new_dict());
    plist_dict_set_item(msg.get(), "MessageType", plist_new_string("Result"));
    plist_dict_set_item(msg.get(), "Number", plist_new_uint(number));
    return sendUsbmuxPlist(conn, tag, toXml(msg.get()));
}

bool sendDeviceList(Hub& hub, Connection& conn, uint32_t tag)
{
    Plist msg(plist_new_dict());
    plist_t list = plist_new_array();
    // Each phone's attached message is parsed and a copy appended, because the parsed Plist frees
    // its own tree when it leaves scope.
    for (const Phone& phone : hub.attachedPhones()) {
        Plist attached = parsePlist(attachedMessage(phone));
        plist_array_append_item(list, plist_copy(attached.get()));
    }
    plist_dict_set_item(msg.get(), "DeviceList", list);
    return sendUsbmuxPlist(conn, tag, toXml(msg.get()));
}

bool sendPairRecord(Hub& hub, Connection& conn, uint32_t tag, const std::string& udid)
{
    Phone phone;
    // Before the user trusts this computer there is no pair record, as with usbmuxd.
    if (!hub.phoneByUdid(udid, &phone) || !hub.trusted())
        return sendResult(conn, tag, kResultBadDevice);
    const std::string xml = hub.pairRecordXml();
    Plist msg(plist_new_dict());
    plist_dict_set_item(msg.get(), "PairRecordData", plist_new_data(xml.data(), xml.size()));
    return sendUsbmuxPlist(conn, tag, toXml(msg.get()));
}

// Keeps a Listen socket open until the client goes away; pushes come from the hub.
void holdListener(Hub& hub, const std::shared_ptr<Connection>& conn)
{
    hub.addListener(conn);
    char sink[256];
    // Reads one byte at a time and ignores it; the loop ends only when the client closes or a read
    // fails.
    while (readExact(conn->fd, sink, 1)) {
    }
    hub.removeListener(conn);
}

// Connect: the socket becomes a stream to a port of the phone.
void connectToPhone(Hub& hub, const std::shared_ptr<Connection>& conn, uint32_t tag, plist_t request)
{
    uint64_t deviceId = 0;
    uint64_t swappedPort = 0;
    Phone phone;
    // A missing DeviceID or PortNumber, or an ID no attached phone has, all get bad device.
    if (!dictUInt(request, "DeviceID", &deviceId) || !dictUInt(request, "PortNumber", &swappedPort)
        || !hub.phoneByDeviceId(static_cast<uint32_t>(deviceId), &phone)) {
        sendResult(*conn, tag, kResultBadDevice);
        return;
    }
    // The client sends the port in network byte order inside the integer.
    const uint16_t port = ntohs(static_cast<uint16_t>(swappedPort));
    ServiceKind kind = ServiceKind::Afc;
    const bool lockdown = port == kLockdownPort;
    // The lockdown port is always open. Any other port must be handed out by hub.takeService,
    // which also sets kind; otherwise the client is refused.
    if (!lockdown && !hub.takeService(phone.index, port, &kind)) {
        sendResult(*conn, tag, kResultRefused);
        return;
    }
    hub.addDeviceConnection(phone.index, conn);
    // A detach between the lookup and the registration must still cut this connection.
    Phone current;
    // If the OK reply cannot be sent, no service runs, but the cleanup below still happens.
    if (hub.phoneByDeviceId(static_cast<uint32_t>(deviceId), &current) && sendResult(*conn, tag, kResultOk)) {
        if (lockdown)
            serveLockdown(hub, *conn, phone);
        else if (kind == ServiceKind::NotificationProxy)
            serveNotificationProxy(hub, *conn, phone);
        else if (kind == ServiceKind::InstallationProxy)
            serveInstallationProxy(hub, *conn, phone);
        else if (kind == ServiceKind::Backup)
            serveBackup(hub, *conn, phone);
        else
            serveAfc(hub, *conn, phone, kind);
    }
    // Frees any TLS state the service left on the connection; SSL_free does nothing when no TLS
    // was started.
    SSL_free(conn->ssl);
    conn->ssl = nullptr;
    hub.removeDeviceConnection(phone.index, conn);
}

}  // namespace

void serveUsbmux(Hub& hub, const std::shared_ptr<Connection>& conn)
{
    for (;;) {
        unsigned char header[kUsbmuxHeaderSize];
        UsbmuxHeader parsed;
        if (!readExact(conn->fd, header, sizeof header) || !parseUsbmuxHeader(header, &parsed))
            return;
        const uint32_t tag = parsed.tag;
        // The header's length counts the header itself, so the payload is the remainder.
        std::string payload(parsed.length - kUsbmuxHeaderSize, '\0');
        if (!payload.empty() && !readExact(conn->fd, &payload[0], payload.size()))
            return;
        // Only message type 8 is parsed as a property list; any other type leaves the request
        // empty.
        Plist request = parsed.message == 8 ? parsePlist(payload) : Plist();
        // A type not handled below gets a bad-command reply and the loop goes on; only a failed
        // send or read ends it.
        const std::string type = dictString(request.get(), "MessageType");
        if (type == "ListDevices") {
            if (!sendDeviceList(hub, *conn, tag))
                return;
        } else if (type == "Listen") {
            // After an OK the socket never returns to this loop; holdListener keeps it until the
            // client leaves.
            if (sendResult(*conn, tag, kResultOk))
                holdListener(hub, conn);
            return;
        } else if (type == "Connect") {
            connectToPhone(hub, conn, tag, request.get());
            return;
        } else if (type == "ReadBUID") {
            Plist msg(plist_new_dict());
            plist_dict_set_item(msg.get(), "BUID", plist_new_string(hub.buid().c_str()));
            if (!sendUsbmuxPlist(*conn, tag, toXml(msg.get())))
                return;
        } else if (type == "ReadPairRecord") {
            if (!sendPairRecord(hub, *conn, tag, dictString(request.get(), "PairRecordID")))
                return;
        } else if (type == "SavePairRecord" || type == "DeletePairRecord") {
            // The one pair record is built in; there is nothing to store.
            if (!sendResult(*conn, tag, kResultOk))
                return;
        } else if (!sendResult(*conn, tag, kResultBadCommand)) {
            return;
        }
    }
}

}  // namespace fakephone
