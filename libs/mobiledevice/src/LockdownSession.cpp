/*
 * Speaks lockdownd's protocol directly over a usbmuxd connection: each message is a 32-bit
 * big-endian length followed by an XML property list, sent in the clear or, once the session
 * enables SSL, through TlsLink. open pairs through libimobiledevice when no pair record is stored,
 * then connects and runs handshake. The handshake sends QueryType, reads ProductVersion, sends
 * ValidatePair for phones older than version 7, and then starts the session. Every request goes
 * through exchange, which stamps Label and Request on it and judges the answer. The destructor
 * stops the session and disconnects.
 */
#include "LockdownSession.h"

#include "PairRecord.h"
#include "PlistText.h"
#include "Socket.h"

#include <usbmuxd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace mobiledevice {
namespace {

// lockdownd's port on the phone, reached through usbmuxd by idevice_connect.
constexpr uint16_t kLockdownPort = 62078;
constexpr uint32_t kMaxMessage = 16u << 20;  // larger lockdown messages are taken as a broken stream

// The error names lockdownd answers with, as libimobiledevice numbers them.
lockdownd_error_t errorNamed(const char* name)
{
    // Names must match exactly; any name not listed here becomes LOCKDOWN_E_UNKNOWN_ERROR.
    static const struct {
        const char* name;
        lockdownd_error_t code;
    } kErrors[] = {
        {"InvalidResponse", LOCKDOWN_E_INVALID_RESPONSE},
        {"MissingKey", LOCKDOWN_E_MISSING_KEY},
        {"MissingValue", LOCKDOWN_E_MISSING_VALUE},
        {"GetProhibited", LOCKDOWN_E_GET_PROHIBITED},
        {"SetProhibited", LOCKDOWN_E_SET_PROHIBITED},
        {"RemoveProhibited", LOCKDOWN_E_REMOVE_PROHIBITED},
        {"ImmutableValue", LOCKDOWN_E_IMMUTABLE_VALUE},
        {"PasswordProtected", LOCKDOWN_E_PASSWORD_PROTECTED},
        {"UserDeniedPairing", LOCKDOWN_E_USER_DENIED_PAIRING},
        {"PairingDialogResponsePending", LOCKDOWN_E_PAIRING_DIALOG_RESPONSE_PENDING},
        {"MissingHostID", LOCKDOWN_E_MISSING_HOST_ID},
        {"InvalidHostID", LOCKDOWN_E_INVALID_HOST_ID},
        {"SessionActive", LOCKDOWN_E_SESSION_ACTIVE},
        {"SessionInactive", LOCKDOWN_E_SESSION_INACTIVE},
        {"MissingSessionID", LOCKDOWN_E_MISSING_SESSION_ID},
        {"InvalidSessionID", LOCKDOWN_E_INVALID_SESSION_ID},
        {"MissingService", LOCKDOWN_E_MISSING_SERVICE},
        {"InvalidService", LOCKDOWN_E_INVALID_SERVICE},
        {"ServiceLimit", LOCKDOWN_E_SERVICE_LIMIT},
        {"MissingPairRecord", LOCKDOWN_E_MISSING_PAIR_RECORD},
        {"SavePairRecordFailed", LOCKDOWN_E_SAVE_PAIR_RECORD_FAILED},
        {"InvalidPairRecord", LOCKDOWN_E_INVALID_PAIR_RECORD},
        {"InvalidActivationRecord", LOCKDOWN_E_INVALID_ACTIVATION_RECORD},
        {"MissingActivationRecord", LOCKDOWN_E_MISSING_ACTIVATION_RECORD},
        {"ServiceProhibited", LOCKDOWN_E_SERVICE_PROHIBITED},
        {"EscrowLocked", LOCKDOWN_E_ESCROW_LOCKED},
        {"PairingProhibitedOverThisConnection", LOCKDOWN_E_PAIRING_PROHIBITED_OVER_THIS_CONNECTION},
        {"FMiPProtected", LOCKDOWN_E_FMIP_PROTECTED},
        {"MCProtected", LOCKDOWN_E_MC_PROTECTED},
        {"MCChallengeRequired", LOCKDOWN_E_MC_CHALLENGE_REQUIRED},
    };
    for (const auto& error : kErrors)
        if (strcmp(error.name, name) == 0)
            return error.code;
    return LOCKDOWN_E_UNKNOWN_ERROR;
}

bool boolItem(plist_t dict, const char* key)
{
    // A null dict, a missing item or an item that is not a boolean all read as false.
    plist_t item = dict ? plist_dict_get_item(dict, key) : nullptr;
    uint8_t value = 0;
    if (item && plist_get_node_type(item) == PLIST_BOOLEAN)
        plist_get_bool_val(item, &value);
    return value != 0;
}

// A request holding one text item.
plist_t requestWith(const char* key, const std::string& value)
{
    // The caller owns the new dict; exchange takes ownership of it when it is sent.
    plist_t request = plist_new_dict();
    plist_dict_set_item(request, key, plist_new_string(value.c_str()));
    return request;
}

// The answer's verdict: its "Error" when it names one, else failure only when its
// "Result" says so; an answer to another request is not one.
lockdownd_error_t verdict(plist_t answer, const char* request)
{
    // The answer must be a dict whose Request echoes the name sent. For example, an answer
    // carrying Request "GetValue" to a "StartService" request fails.
    if (!answer || plist_get_node_type(answer) != PLIST_DICT || plistTextItem(answer, "Request") != request)
        return LOCKDOWN_E_UNKNOWN_ERROR;
    const std::string error = plistTextItem(answer, "Error");
    // An Error item decides the verdict before Result is looked at.
    if (!error.empty())
        return errorNamed(error.c_str());
    plist_t result = plist_dict_get_item(answer, "Result");
    // A missing Result passes; a Result present that does not read "Success" fails.
    if (result && plistTextItem(answer, "Result") != "Success")
        return LOCKDOWN_E_UNKNOWN_ERROR;
    return LOCKDOWN_E_SUCCESS;
}

// Pairs through libimobiledevice's handshake (the phone asks its user to trust this
// computer; until then its answer is the error) and ends the session it opened.
lockdownd_error_t pairThroughLibrary(idevice_t device, const char* label)
{
    lockdownd_client_t client = nullptr;
    // Only the pairing is wanted, so the client and its session are freed as soon as the handshake
    // succeeds.
    const lockdownd_error_t e = lockdownd_client_new_with_handshake(device, &client, label);
    if (e == LOCKDOWN_E_SUCCESS)
        lockdownd_client_free(client);
    return e;
}

}  // namespace

lockdownd_error_t LockdownSession::open(idevice_t device, const char* label, std::unique_ptr<LockdownSession>* out)
{
    char* id = nullptr;
    if (!device || !out || idevice_get_udid(device, &id) != IDEVICE_E_SUCCESS || !id) {
        // idevice_get_udid allocates the text, so it is freed on both the failure and success
        // paths.
        free(id);
        return LOCKDOWN_E_INVALID_ARG;
    }
    const std::string udid(id);
    free(id);
    // Pairing happens only when no record is stored. A stored record the phone no longer accepts
    // is handled in handshake, and only for phones older than version 7.
    if (!readPairRecord(udid)) {
        const lockdownd_error_t e = pairThroughLibrary(device, label);
        if (e != LOCKDOWN_E_SUCCESS)
            return e;
    }
    // The session is handed out only after connect and handshake both succeed. Otherwise it is
    // destroyed here, and its destructor disconnects.
    std::unique_ptr<LockdownSession> session(new LockdownSession());
    // The label is kept for each request and for pairing anew. A null label becomes empty, and
    // exchange then sends no Label.
    session->label_ = label ? label : "";
    lockdownd_error_t e = session->connect(device);
    if (e == LOCKDOWN_E_SUCCESS)
        e = session->handshake(device, udid);
    if (e == LOCKDOWN_E_SUCCESS)
        *out = std::move(session);
    return e;
}

lockdownd_error_t LockdownSession::connect(idevice_t device)
{
    if (idevice_connect(device, kLockdownPort, &conn_) != IDEVICE_E_SUCCESS)
        return LOCKDOWN_E_MUX_ERROR;
    // This descriptor is what sendAll, receiveSoon and TlsLink use; a negative value means the
    // connection cannot be used.
    fd_ = blockingSocket(conn_);
    return fd_ >= 0 ? LOCKDOWN_E_SUCCESS : LOCKDOWN_E_MUX_ERROR;
}

lockdownd_error_t LockdownSession::handshake(idevice_t device, const std::string& udid)
{
    // Only the verdict of QueryType matters; the content of its answer is not used.
    lockdownd_error_t e = exchange("QueryType", plist_new_dict());
    if (e != LOCKDOWN_E_SUCCESS)
        return e;
    // major stays 0 when ProductVersion cannot be read or parsed, and 0 counts as older than 7.
    // Worked example: "10.3.1" gives 10, while a missing value gives 0 and leads to ValidatePair.
    int major = 0;
    plist_t version = nullptr;
    if (getValue("ProductVersion", &version) == LOCKDOWN_E_SUCCESS && version
        && plist_get_node_type(version) == PLIST_STRING)
        sscanf(plist_get_string_ptr(version, nullptr), "%d", &major);
    plist_free(version);

    // Without a HostID there is nothing to identify this host with, so the handshake stops here.
    OwnedPlist record = readPairRecord(udid);
    if (plistTextItem(record.get(), "HostID").empty())
        return LOCKDOWN_E_INVALID_CONF;
    // Phones before iOS 7 trust a host only after its pair record is shown again; one that
    // no longer knows this computer is paired anew, as libimobiledevice does.
    if (major < 7) {
        // The pair sent holds the certificates found in the record, plus HostID and SystemBUID
        // read as text; a missing ID is sent as empty text.
        auto validate = [&](plist_t held) {
            plist_t pair = plist_new_dict();
            for (const char* key : {"DeviceCertificate", "HostCertificate", "RootCertificate"})
                if (plist_t item = plist_dict_get_item(held, key))
                    plist_dict_set_item(pair, key, plist_copy(item));
            plist_dict_set_item(pair, "HostID", plist_new_string(plistTextItem(held, "HostID").c_str()));
            plist_dict_set_item(pair, "SystemBUID", plist_new_string(plistTextItem(held, "SystemBUID").c_str()));
            plist_t request = plist_new_dict();
            plist_dict_set_item(request, "PairRecord", pair);
            plist_dict_set_item(request, "ProtocolVersion", plist_new_string("2"));
            return exchange("ValidatePair", request);
        };
        e = validate(record.get());
        // Only an unknown host leads to pairing anew. The record is then read again, because
        // pairing replaces it, and validated once more. Any other error ends the handshake.
        if (e == LOCKDOWN_E_INVALID_HOST_ID && (e = pairThroughLibrary(device, label_.c_str())) == LOCKDOWN_E_SUCCESS) {
            record = readPairRecord(udid);
            e = record ? validate(record.get()) : LOCKDOWN_E_INVALID_CONF;
        }
        if (e != LOCKDOWN_E_SUCCESS)
            return e;
    }

    // The record read last: pairing anew above may have replaced it.
    plist_t request = requestWith("HostID", plistTextItem(record.get(), "HostID"));
    char* buid = nullptr;
    // SystemBUID is added only when usbmuxd returns it (a result of 0 with a non-null text).
    if (usbmuxd_read_buid(&buid) == 0 && buid)
        plist_dict_set_item(request, "SystemBUID", plist_new_string(buid));
    free(buid);
    plist_t answer = nullptr;
    e = exchange("StartSession", request, &answer);
    // held frees the answer on every path; the session ID is read from it before that.
    const OwnedPlist held(answer);
    if (e != LOCKDOWN_E_SUCCESS)
        return e;
    // With no SessionID in the answer, sessionId_ stays empty and the destructor sends no
    // StopSession.
    sessionId_ = plistTextItem(answer, "SessionID");
    if (boolItem(answer, "EnableSessionSSL")) {
        tls_ = std::make_unique<TlsLink>();
        // TLS runs over the same descriptor; TlsLink is told whether the phone is older than
        // version 10.
        if (!tls_->start(fd_, device, major < 10)) {
            tls_.reset();
            sessionId_.clear();  // the phone's session cannot be spoken to any more
            return LOCKDOWN_E_SSL_ERROR;
        }
    }
    return LOCKDOWN_E_SUCCESS;
}

LockdownSession::~LockdownSession()
{
    // StopSession is sent only when a session was started and a socket exists; its verdict is not
    // used.
    if (!sessionId_.empty() && fd_ >= 0)
        exchange("StopSession", requestWith("SessionID", sessionId_));
    // TLS is ended before the connection it runs over is disconnected.
    tls_.reset();
    if (conn_)
        idevice_disconnect(conn_);
}

lockdownd_error_t LockdownSession::startService(const char* name, lockdownd_service_descriptor_t* out)
{
    if (!name || !out)
        return LOCKDOWN_E_INVALID_ARG;
    plist_t answer = nullptr;
    const lockdownd_error_t e = exchange("StartService", requestWith("Service", name), &answer);
    const OwnedPlist held(answer);
    if (e != LOCKDOWN_E_SUCCESS)
        return e;
    // Made as libimobiledevice makes it, which frees it.
    auto* descriptor = static_cast<lockdownd_service_descriptor_t>(calloc(1, sizeof(lockdownd_service_descriptor)));
    if (!descriptor)
        return LOCKDOWN_E_UNKNOWN_ERROR;
    plist_t port = plist_dict_get_item(answer, "Port");
    uint64_t portValue = 0;
    if (port && plist_get_node_type(port) == PLIST_UINT)
        plist_get_uint_val(port, &portValue);
    // A missing port, a port of another type or a value above 65535 becomes 0.
    descriptor->port = portValue <= UINT16_MAX ? static_cast<uint16_t>(portValue) : 0;
    descriptor->ssl_enabled = boolItem(answer, "EnableServiceSSL") ? 1 : 0;
    *out = descriptor;
    return LOCKDOWN_E_SUCCESS;
}

lockdownd_error_t LockdownSession::getValue(const char* key, plist_t* value)
{
    if (!key || !value)
        return LOCKDOWN_E_INVALID_ARG;
    plist_t answer = nullptr;
    const lockdownd_error_t e = exchange("GetValue", requestWith("Key", key), &answer);
    const OwnedPlist held(answer);
    if (e != LOCKDOWN_E_SUCCESS)
        return e;
    plist_t item = plist_dict_get_item(answer, "Value");
    *value = item ? plist_copy(item) : nullptr;
    return LOCKDOWN_E_SUCCESS;
}

lockdownd_error_t LockdownSession::exchange(const char* name, plist_t request, plist_t* answer)
{
    // The request is freed on every path, failures included, so callers pass a dict they no longer
    // need.
    const OwnedPlist owned(request);
    if (!label_.empty())
        plist_dict_set_item(request, "Label", plist_new_string(label_.c_str()));
    // Label and Request are set last, replacing any items of the same names the caller put in.
    plist_dict_set_item(request, "Request", plist_new_string(name));
    if (answer)
        *answer = nullptr;
    plist_t reply = nullptr;
    // A failed send or receive leaves the stream unusable and is reported as a mux error; a body
    // that does not parse arrives as null and is reported as a plist error.
    if (!sendPlist(request) || !receivePlist(&reply))
        return LOCKDOWN_E_MUX_ERROR;
    if (!reply)
        return LOCKDOWN_E_PLIST_ERROR;
    const lockdownd_error_t e = verdict(reply, name);
    // The answer is returned even when the verdict is an error, and the caller must free it.
    if (answer)
        *answer = reply;
    else
        plist_free(reply);
    return e;
}

// A message is its length (32 bits, big-endian) and then the property list as XML.
bool LockdownSession::sendPlist(plist_t message)
{
    char* xml = nullptr;
    uint32_t length = 0;
    plist_to_xml(message, &xml, &length);
    if (!xml)
        return false;
    // Worked example: a length of 300 (0x12C) is sent as the bytes 00 00 01 2C.
    const char header[4] = {static_cast<char>(length >> 24), static_cast<char>(length >> 16),
                            static_cast<char>(length >> 8), static_cast<char>(length)};
    const bool sent =
        tls_ ? tls_->send(header, sizeof header, xml, length) : sendAll(fd_, header, sizeof header, xml, length);
    free(xml);
    return sent;
}

// False when the connection failed; a message that is no property list gives null.
bool LockdownSession::receivePlist(plist_t* message)
{
    unsigned char header[4];
    if (!receiveBytes(reinterpret_cast<char*>(header), sizeof header))
        return false;
    const uint32_t length =
        (uint32_t{header[0]} << 24) | (uint32_t{header[1]} << 16) | (uint32_t{header[2]} << 8) | header[3];
    // A zero length or one above kMaxMessage is taken as a broken stream, and its body is not
    // read.
    if (length == 0 || length > kMaxMessage)
        return false;
    std::string body(length, '\0');
    if (!receiveBytes(&body[0], length))
        return false;
    *message = nullptr;
    // When the body does not parse, message stays null, yet the call still returns true because
    // the connection itself did not fail.
    plist_from_memory(body.data(), length, message);
    return true;
}

bool LockdownSession::receiveBytes(char* into, size_t size)
{
    while (size > 0) {
        const ssize_t got = tls_ ? tls_->receive(into, size) : receiveSoon(fd_, into, size);
        // Interrupted receives are retried only on the plain socket; with TLS, a negative result
        // is a failure.
        if (got < 0 && !tls_ && errno == EINTR)
            continue;
        // A result of zero means the connection was closed before all bytes arrived.
        if (got <= 0)
            return false;
        into += got;
        size -= static_cast<size_t>(got);
    }
    return true;
}

}  // namespace mobiledevice
