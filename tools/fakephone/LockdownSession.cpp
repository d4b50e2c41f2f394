/*
 * Runs the lockdown protocol for one phone connection. Each request is a property list with a
 * 4-byte length prefix, answered in XML by a dict that echoes the request name. serveLockdown
 * keeps per-connection state: the current session ID, a session counter and whether ValidatePair
 * passed. It asks the Hub for trust, host ID, identity and options. StartService turns into a
 * one-shot port through Hub::startService, and the backup service needs a matching escrow bag. TLS
 * starts after a successful StartSession reply when the tls option is set, and ends after
 * StopSession.
 */
#include "Sessions.h"

#include "Packets.h"
#include "Wire.h"

#include <arpa/inet.h>

#include <cstdlib>
#include <cstring>

namespace fakephone {
namespace {

bool receiveMessage(Connection& conn, Plist* message)
{
    unsigned char prefix[4];
    uint32_t length = 0;
    // parseLockdownLength decodes the prefix and can refuse it, which ends reading.
    if (!connReadExact(conn, prefix, sizeof prefix) || !parseLockdownLength(prefix, &length))
        return false;
    std::string body(length, '\0');
    if (!connReadExact(conn, &body[0], length))
        return false;
    *message = parsePlist(body);
    return message->get() != nullptr;
}

bool sendMessage(Connection& conn, plist_t message)
{
    const std::string xml = toXml(message);
    // htonl makes the prefix big-endian.
    const uint32_t beLength = htonl(static_cast<uint32_t>(xml.size()));
    std::lock_guard<std::mutex> guard(conn.writeLock);
    std::string packet(reinterpret_cast<const char*>(&beLength), sizeof beLength);
    packet += xml;
    return connWriteAll(conn, packet.data(), packet.size());
}

Plist reply(const std::string& request)
{
    Plist msg(plist_new_dict());
    plist_dict_set_item(msg.get(), "Request", plist_new_string(request.c_str()));
    return msg;
}

void setError(plist_t msg, const char* error) { plist_dict_set_item(msg, "Error", plist_new_string(error)); }

void answerGetValue(const Phone& phone, const PairIdentity* identity, bool willEncrypt, plist_t request, plist_t answer)
{
    // With a Domain given, only the backup domain has values; other domains are echoed without a
    // Value.
    const std::string domain = dictString(request, "Domain");
    if (!domain.empty()) {
        plist_dict_set_item(answer, "Domain", plist_new_string(domain.c_str()));
        // Besides the global domain only the backup domain has values: whether the phone
        // encrypts its backups.
        if (domain != "com.apple.mobile.backup")
            return;
        Plist values(plist_new_dict());
        plist_dict_set_item(values.get(), "WillEncrypt", plist_new_bool(willEncrypt ? 1 : 0));
        plist_dict_set_item(values.get(), "RequiresEncryption", plist_new_bool(0));
        plist_dict_set_item(values.get(), "Version", plist_new_string("2.0"));
        const std::string key = dictString(request, "Key");
        // Checks for the Key node itself: without one, the whole backup dict is returned, while an
        // unknown key echoes Key with no Value.
        if (plist_dict_get_item(request, "Key")) {
            plist_dict_set_item(answer, "Key", plist_new_string(key.c_str()));
            if (plist_t value = plist_dict_get_item(values.get(), key.c_str()))
                plist_dict_set_item(answer, "Value", plist_copy(value));
        } else {
            plist_dict_set_item(answer, "Value", plist_copy(values.get()));
        }
        return;
    }
    // In the global domain with no Key, every phone value is returned as a string.
    plist_t keyNode = plist_dict_get_item(request, "Key");
    if (!keyNode) {
        plist_t all = plist_new_dict();
        for (const auto& kv : phone.values)
            plist_dict_set_item(all, kv.first.c_str(), plist_new_string(kv.second.c_str()));
        plist_dict_set_item(answer, "Value", all);
        return;
    }
    const std::string key = dictString(request, "Key");
    plist_dict_set_item(answer, "Key", plist_new_string(key.c_str()));
    const auto it = phone.values.find(key);
    if (it != phone.values.end())
        plist_dict_set_item(answer, "Value", plist_new_string(it->second.c_str()));
    // The key a computer pairs with (the phone's part of the pair record).
    if (key == "DevicePublicKey" && identity) {
        const std::string& pem = identity->devicePublicKeyPem();
        plist_dict_set_item(answer, "Value", plist_new_data(pem.data(), pem.size()));
    }
}

void answerStartService(Hub& hub, const Phone& phone, plist_t request, plist_t answer)
{
    const std::string service = dictString(request, "Service");
    plist_dict_set_item(answer, "Service", plist_new_string(service.c_str()));
    ServiceKind kind;
    // When noAfc2 is set, com.apple.afc2 falls through to InvalidService.
    if (service == "com.apple.afc2" && !hub.options().noAfc2)
        kind = ServiceKind::Afc2;
    else if (service == "com.apple.afc")
        kind = ServiceKind::Afc;
    else if (service == "com.apple.mobile.notification_proxy")
        kind = ServiceKind::NotificationProxy;
    else if (service == "com.apple.mobile.installation_proxy")
        kind = ServiceKind::InstallationProxy;
    else if (service == "com.apple.mobilebackup2") {
        // The backup service needs the escrow bag the phone gave the computer at pairing.
        plist_t bag = plist_dict_get_item(request, "EscrowBag");
        char* bytes = nullptr;
        uint64_t length = 0;
        // Only a data node is read; a missing or wrongly typed bag leaves bytes null and gives
        // EscrowLocked.
        if (bag && plist_get_node_type(bag) == PLIST_DATA)
            plist_get_data_val(bag, &bytes, &length);
        const bool matches = bytes && std::string(bytes, length) == hub.escrowBag();
        free(bytes);
        if (!matches) {
            setError(answer, "EscrowLocked");
            return;
        }
        kind = ServiceKind::Backup;
    } else {
        setError(answer, "InvalidService");
        return;
    }
    // The port can be taken once, and EnableServiceSSL tells the client whether to speak TLS on
    // it.
    plist_dict_set_item(answer, "Port", plist_new_uint(hub.startService(phone.index, kind)));
    plist_dict_set_item(answer, "EnableServiceSSL", plist_new_bool(hub.options().serviceTls ? 1 : 0));
}

}  // namespace

void serveLockdown(Hub& hub, Connection& conn, const Phone& phone)
{
    std::string sessionId;
    unsigned sessions = 0;
    bool validated = false;  // ValidatePair passed on this connection
    for (;;) {
        Plist request;
        if (!receiveMessage(conn, &request))
            return;
        const std::string name = dictString(request.get(), "Request");
        Plist answer = reply(name);
        bool closeAfter = false;
        bool startTls = false;
        bool endTls = false;
        if (name == "QueryType") {
            plist_dict_set_item(answer.get(), "Type", plist_new_string("com.apple.mobile.lockdown"));
        } else if (name == "GetValue") {
            answerGetValue(phone, hub.identity(), !hub.options().backupPassword.empty(), request.get(), answer.get());
        } else if (name == "ValidatePair") {
            plist_t record = plist_dict_get_item(request.get(), "PairRecord");
            const std::string host = dictString(record, "HostID");
            // An empty HostID gives no error but leaves validated false; a mismatch errors and
            // leaves validated unchanged.
            if (!host.empty() && host != hub.hostId())
                setError(answer.get(), "InvalidHostID");
            else
                validated = !host.empty();
        } else if (name == "StartSession") {
            // Phones before iOS 7 trust a host only once its pair record was validated.
            if (!hub.trusted() || dictString(request.get(), "HostID") != hub.hostId()
                || (hub.options().iosMajor() < 7 && !validated)) {
                setError(answer.get(), "InvalidHostID");
            } else {
                // The first session ends "100000000001" and the second "100000000002", always 12
                // digits.
                sessionId = "5E5510A0-0000-4000-8000-" + std::to_string(100000000000ULL + ++sessions);
                plist_dict_set_item(answer.get(), "SessionID", plist_new_string(sessionId.c_str()));
                // TLS starts only when the connection is not already on TLS, so a repeated
                // StartSession does not handshake again.
                startTls = hub.options().tls && !conn.ssl;
                plist_dict_set_item(answer.get(), "EnableSessionSSL", plist_new_bool(startTls ? 1 : 0));
            }
        } else if (name == "StopSession") {
            if (sessionId.empty() || dictString(request.get(), "SessionID") != sessionId)
                setError(answer.get(), "InvalidSessionID");
            else
                sessionId.clear();
            // TLS ends only when the connection is on TLS and no session remains.
            endTls = conn.ssl != nullptr && sessionId.empty();
        } else if (name == "Pair") {
            // The "Trust this computer?" prompt stays unanswered until trust comes.
            if (!hub.trusted())
                setError(answer.get(), "PairingDialogResponsePending");
        } else if (name == "StartService") {
            answerStartService(hub, phone, request.get(), answer.get());
        } else if (name == "Goodbye") {
            plist_dict_set_item(answer.get(), "Result", plist_new_string("Success"));
            closeAfter = true;
        } else {
            setError(answer.get(), "InvalidRequest");
        }
        // The reply goes out before any switch, so the StartSession answer is sent in plain text
        // and the StopSession answer still over TLS; Goodbye closes after its answer.
        if (!sendMessage(conn, answer.get()) || closeAfter)
            return;
        // The session goes on over TLS, which only a client holding the pair record passes.
        if (startTls && !(conn.ssl = hub.identity()->accept(conn.fd)))
            return;
        if (endTls) {
            // Clearing conn.ssl sends later reads and writes back to the plain socket.
            tlsEndQuietly(conn.ssl);
            conn.ssl = nullptr;
        }
    }
}

}  // namespace fakephone
