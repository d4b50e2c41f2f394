/*
 * Holds the shared state of the emulated phones behind one mutex, lock_, which most methods take;
 * find and pushToListeners expect the caller to hold it already. The constructor builds each
 * phone's identity from its position in the options. prepare then makes the escrow bag and any TLS
 * identities, and starts the trust countdown. attach and detach change a phone's state and push
 * usbmux Attached/Detached messages to every listener; detach also cuts that phone's sockets and
 * drops its pending services. The free functions frame service and usbmux messages on a
 * Connection, serialising writes with its writeLock.
 */
#include "Hub.h"

#include "Wire.h"

#include <openssl/rand.h>
#include <sys/socket.h>

#include <cstdio>
#include <cstdlib>

namespace fakephone {
namespace {

// Builds the lockdown value table for one phone, where the index and UDID make the per-phone
// entries differ. Index 1 gets the bare device name and other indexes get " n" appended. The
// serial number pads indexes below 10 with one zero, so index 3 ends "03" and index 12 ends "12".
// The identity numbers simply append the index.
std::map<std::string, std::string> phoneValues(int index, const std::string& udid, const std::string& version)
{
    const std::string n = std::to_string(index);
    return {
        {"DeviceName", index == 1 ? "Chatvane Test Phone" : "Chatvane Test Phone " + n},
        {"DeviceClass", "iPhone"},
        {"ProductType", "iPhone10,3"},
        {"ProductVersion", version},
        {"ProductName", "iPhone OS"},
        {"UniqueDeviceID", udid},
        {"SerialNumber", "F2LCV00000" + std::string(index < 10 ? "0" : "") + n},
        {"ActivationState", "Activated"},
        {"BasebandVersion", "5.70.01"},
        {"BuildVersion", "16G102"},
        {"FirmwareVersion", "iBoot-4513.270.2"},
        {"InternationalMobileEquipmentIdentity", "35600000000000" + n},
        {"IntegratedCircuitCardIdentity", "898600000000000000" + n},
        {"InternationalMobileSubscriberIdentity", "46000000000000" + n},
        {"ModelNumber", "MQA52"},
        {"PhoneNumber", "+86 138 0000 000" + n},
        {"SIMStatus", "kCTSIMSupportSIMStatusReady"},
    };
}

}  // namespace

Hub::Hub(const Options& options) : options_(options)
{
    // Phones are numbered from 1 in the order of options.phoneDirs, so the second directory
    // becomes phone 2. Each phone starts attached, because Phone defaults attached to true, and
    // gets device ids 1, 2, ... from nextDeviceId_.
    for (size_t i = 0; i < options.phoneDirs.size(); ++i) {
        Phone phone;
        phone.index = static_cast<int>(i + 1);
        phone.root = options.phoneDirs[i];
        // 40 hex digits, like a real UDID (a 24-character one would be rewritten by the client).
        char udid[41];
        // %033d pads the index to 33 digits after the 7-character prefix, which gives exactly 40
        // characters plus the terminator in the 41-byte buffer; phone 2 ends in thirty-two zeros
        // and a 2.
        snprintf(udid, sizeof udid, "ca7ba0e%033d", phone.index);
        phone.udid = udid;
        phone.deviceId = nextDeviceId_++;
        phone.values = phoneValues(phone.index, phone.udid, options.iosVersion);
        phones_.push_back(phone);
    }
}

bool Hub::prepare(std::string* error)
{
    // The phone's escrow key bag as a host keeps it (random bytes stand in for its records).
    escrowBag_.assign(64, '\0');
    // RAND_bytes returns 1 on success. Without the bag, no backup service can start, since
    // answerStartService compares the bag in each request against it.
    if (RAND_bytes(reinterpret_cast<unsigned char*>(&escrowBag_[0]), static_cast<int>(escrowBag_.size())) != 1) {
        *error = "cannot make the escrow bag";
        return false;
    }
    // A pair identity is made whenever a TLS handshake can happen or a keyed pair record must be
    // handed out. Otherwise identity_ stays null and pairRecordXml builds a record holding only
    // HostID and SystemBUID.
    if (options_.tls || options_.serviceTls || options_.untrustedSeconds > 0 || options_.foreignPairRecord) {
        identity_ = std::make_unique<PairIdentity>();
        if (!identity_->make(hostId(), buid(), error))
            return false;
        if (options_.iosMajor() < 10)
            identity_->limitToTls10();
    }
    // The foreign identity is a second, separately made identity. pairRecordXml hands out its
    // record in place of identity_'s, while TLS in the lockdown session still uses identity_.
    if (options_.foreignPairRecord) {
        foreign_ = std::make_unique<PairIdentity>();
        if (!foreign_->make(hostId(), buid(), error))
            return false;
    }
    // The user's time to answer the prompt counts from when the phone is there.
    trustAt_ = std::chrono::steady_clock::now() + std::chrono::seconds(options_.untrustedSeconds);
    // With no wait, trust counts as already announced, so millisecondsToTrust returns -1 and
    // announceTrust does nothing.
    trustAnnounced_ = options_.untrustedSeconds == 0;
    return true;
}

std::string Hub::pairRecordXml() const
{
    Plist record;
    // The foreign record takes precedence when present, and the escrow bag is added to whichever
    // record is used.
    if (foreign_ || identity_) {
        record = parsePlist((foreign_ ? foreign_ : identity_)->pairRecordXml());
    } else {
        record.reset(plist_new_dict());
        plist_dict_set_item(record.get(), "HostID", plist_new_string(hostId().c_str()));
        plist_dict_set_item(record.get(), "SystemBUID", plist_new_string(buid().c_str()));
    }
    plist_dict_set_item(record.get(), "EscrowBag", plist_new_data(escrowBag_.data(), escrowBag_.size()));
    return toXml(record.get());
}

// With untrustedSeconds 0, trust holds from the start, even before prepare sets trustAt_, because
// the first test short-circuits.
bool Hub::trusted() const { return options_.untrustedSeconds == 0 || std::chrono::steady_clock::now() >= trustAt_; }

int Hub::millisecondsToTrust() const
{
    std::lock_guard<std::mutex> guard(lock_);
    if (trustAnnounced_)
        return -1;
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(trustAt_ - std::chrono::steady_clock::now());
    // The +1 rounds up the truncating cast: 1499.6 ms left becomes 1499 and returns 1500, so a
    // wait of that length ends at or after trustAt_ rather than just before it. Once trustAt_ has
    // passed, it returns 0.
    return left.count() < 0 ? 0 : static_cast<int>(left.count()) + 1;
}

void Hub::announceTrust()
{
    std::lock_guard<std::mutex> guard(lock_);
    // Runs at most once, because trustAnnounced_ is set before sending, and calls made before
    // trustAt_ have no effect. Only attached phones get a Paired message.
    if (trustAnnounced_ || std::chrono::steady_clock::now() < trustAt_)
        return;
    trustAnnounced_ = true;
    for (const Phone& phone : phones_) {
        if (!phone.attached)
            continue;
        Plist msg(plist_new_dict());
        plist_dict_set_item(msg.get(), "MessageType", plist_new_string("Paired"));
        plist_dict_set_item(msg.get(), "DeviceID", plist_new_uint(phone.deviceId));
        pushToListeners(toXml(msg.get()));
    }
}

bool connReadExact(Connection& conn, void* buffer, size_t n)
{
    // Picks TLS whenever conn.ssl is set, so the same session code works before and after a
    // connection switches to TLS.
    return conn.ssl ? tlsReadExact(conn.ssl, buffer, n) : readExact(conn.fd, buffer, n);
}

bool connWriteAll(Connection& conn, const void* buffer, size_t n)
{
    return conn.ssl ? tlsWriteAll(conn.ssl, buffer, n) : writeAll(conn.fd, buffer, n);
}

bool receiveServicePlist(Connection& conn, Plist* message, uint32_t limit)
{
    unsigned char prefix[4];
    if (!connReadExact(conn, prefix, sizeof prefix))
        return false;
    // The length is big-endian: the bytes 00 00 01 00 give 256.
    const uint32_t length =
        (uint32_t(prefix[0]) << 24) | (uint32_t(prefix[1]) << 16) | (uint32_t(prefix[2]) << 8) | prefix[3];
    // A zero or over-limit length fails before the body is allocated, so the prefix alone cannot
    // make it reserve a huge buffer.
    if (length == 0 || length > limit)
        return false;
    std::string body(length, '\0');
    if (!connReadExact(conn, &body[0], length))
        return false;
    *message = parsePlist(body);
    // Also fails when the body does not parse as a property list.
    return message->get() != nullptr;
}

bool sendServicePlist(Connection& conn, plist_t message, bool binary)
{
    char* bytes = nullptr;
    uint32_t length = 0;
    // The plist_to_* call allocates the output, which free releases after it is copied into
    // packet.
    if (binary)
        plist_to_bin(message, &bytes, &length);
    else
        plist_to_xml(message, &bytes, &length);
    if (!bytes)
        return false;
    // Header and body go into one buffer, so one write under writeLock sends both and a push from
    // another thread cannot land between them.
    std::string packet(4, '\0');
    packet[0] = static_cast<char>(length >> 24);
    packet[1] = static_cast<char>(length >> 16);
    packet[2] = static_cast<char>(length >> 8);
    packet[3] = static_cast<char>(length);
    packet.append(bytes, length);
    free(bytes);
    std::lock_guard<std::mutex> guard(conn.writeLock);
    return connWriteAll(conn, packet.data(), packet.size());
}

// Takes no lock; every caller already holds lock_. The returned pointer points into phones_.
Phone* Hub::find(int phoneIndex)
{
    for (Phone& phone : phones_)
        if (phone.index == phoneIndex)
            return &phone;
    return nullptr;
}

// Returns copies, so callers can read the phones after the lock is released.
std::vector<Phone> Hub::attachedPhones() const
{
    std::lock_guard<std::mutex> guard(lock_);
    std::vector<Phone> out;
    for (const Phone& phone : phones_)
        if (phone.attached)
            out.push_back(phone);
    return out;
}

bool Hub::phoneByDeviceId(uint32_t deviceId, Phone* out) const
{
    std::lock_guard<std::mutex> guard(lock_);
    for (const Phone& phone : phones_)
        if (phone.attached && phone.deviceId == deviceId) {
            *out = phone;
            return true;
        }
    return false;
}

// Unlike phoneByDeviceId, this also matches detached phones; a phone keeps its UDID across
// attaches while its device id changes.
bool Hub::phoneByUdid(const std::string& udid, Phone* out) const
{
    std::lock_guard<std::mutex> guard(lock_);
    for (const Phone& phone : phones_)
        if (phone.udid == udid) {
            *out = phone;
            return true;
        }
    return false;
}

void Hub::addListener(const std::shared_ptr<Connection>& conn)
{
    std::lock_guard<std::mutex> guard(lock_);
    // The insert and the initial announcements happen under the same lock. An attach or detach on
    // another thread therefore falls wholly before (and shows in this list) or after (and is
    // pushed), so the listener sees each change once.
    listeners_.insert(conn);
    // Devices already present are announced first, as usbmuxd does.
    for (const Phone& phone : phones_)
        if (phone.attached)
            sendUsbmuxPlist(*conn, 0, attachedMessage(phone));
}

void Hub::removeListener(const std::shared_ptr<Connection>& conn)
{
    std::lock_guard<std::mutex> guard(lock_);
    listeners_.erase(conn);
}

void Hub::addDeviceConnection(int phoneIndex, const std::shared_ptr<Connection>& conn)
{
    std::lock_guard<std::mutex> guard(lock_);
    // These registered connections are the ones detach shuts down.
    deviceConnections_[phoneIndex].insert(conn);
}

void Hub::removeDeviceConnection(int phoneIndex, const std::shared_ptr<Connection>& conn)
{
    std::lock_guard<std::mutex> guard(lock_);
    deviceConnections_[phoneIndex].erase(conn);
}

uint16_t Hub::startService(int phoneIndex, ServiceKind kind)
{
    std::lock_guard<std::mutex> guard(lock_);
    // Ports count up from 49152; after 65535 the increment wraps to 0 and the check resets it to
    // 49152, so ports stay within 49152–65535.
    const uint16_t port = nextServicePort_++;
    if (nextServicePort_ == 0 || nextServicePort_ < 49152)
        nextServicePort_ = 49152;
    services_[{phoneIndex, port}] = kind;
    return port;
}

bool Hub::takeService(int phoneIndex, uint16_t port, ServiceKind* kind)
{
    std::lock_guard<std::mutex> guard(lock_);
    // A service can be taken once: erasing it means a second connection to the same port finds
    // nothing.
    const auto it = services_.find({phoneIndex, port});
    if (it == services_.end())
        return false;
    *kind = it->second;
    services_.erase(it);
    return true;
}

uint64_t Hub::allowRead(int phoneIndex, uint64_t wanted)
{
    std::lock_guard<std::mutex> guard(lock_);
    const Phone* phone = find(phoneIndex);
    if (!phone || !phone->attached)
        return 0;
    // A detachAfter of 0 means no limit.
    if (options_.detachAfter == 0)
        return wanted;
    // Example: with a limit of 1000, 900 served and 512 wanted, left is 100 and 100 is returned;
    // once 1000 have been served it returns 0.
    const uint64_t left = phone->bytesServed >= options_.detachAfter ? 0 : options_.detachAfter - phone->bytesServed;
    return wanted < left ? wanted : left;
}

void Hub::noteRead(int phoneIndex, uint64_t bytes)
{
    bool limitReached = false;
    {
        std::lock_guard<std::mutex> guard(lock_);
        Phone* phone = find(phoneIndex);
        if (!phone)
            return;
        phone->bytesServed += bytes;
        limitReached = options_.detachAfter != 0 && phone->bytesServed >= options_.detachAfter;
    }
    if (limitReached)
        detach(phoneIndex);
}

bool Hub::takeGrowth(const std::string& devicePath)
{
    std::lock_guard<std::mutex> guard(lock_);
    // insert's second is true only when the path was not yet in grown_, so each path grows once
    // per run.
    return grown_.insert(devicePath).second;
}

bool Hub::lockFile(const std::string& path, const void* owner, bool exclusive)
{
    std::lock_guard<std::mutex> guard(lock_);
    FileLock& lock = locks_[path];
    // Counts sharers other than the owner: shared {A, B} asked by A gives 2 > 1, so A cannot
    // upgrade to exclusive, while shared {A} gives 1 > 1, false, so A may upgrade.
    const bool othersShare = lock.shared.size() > (lock.shared.count(owner) ? 1u : 0u);
    if ((lock.exclusive && lock.exclusive != owner) || (exclusive && othersShare))
        return false;
    // An upgrade moves the owner from shared to exclusive, and asking for shared while holding
    // exclusive downgrades it, so an owner holds at most one kind.
    if (exclusive) {
        lock.exclusive = owner;
        lock.shared.erase(owner);
    } else {
        if (lock.exclusive == owner)
            lock.exclusive = nullptr;
        lock.shared.insert(owner);
    }
    return true;
}

void Hub::unlockFile(const std::string& path, const void* owner)
{
    std::lock_guard<std::mutex> guard(lock_);
    const auto it = locks_.find(path);
    if (it == locks_.end())
        return;
    if (it->second.exclusive == owner)
        it->second.exclusive = nullptr;
    it->second.shared.erase(owner);
    // Entries with no holder left are removed, so locks_ keeps only held paths.
    if (!it->second.exclusive && it->second.shared.empty())
        locks_.erase(it);
}

void Hub::releaseLocks(const void* owner)
{
    std::lock_guard<std::mutex> guard(lock_);
    for (auto it = locks_.begin(); it != locks_.end();) {
        if (it->second.exclusive == owner)
            it->second.exclusive = nullptr;
        it->second.shared.erase(owner);
        // erase returns the next iterator, which keeps the loop valid while entries are removed.
        it = !it->second.exclusive && it->second.shared.empty() ? locks_.erase(it) : std::next(it);
    }
}

bool Hub::attach(int phoneIndex)
{
    std::lock_guard<std::mutex> guard(lock_);
    Phone* phone = find(phoneIndex);
    if (!phone || phone->attached)
        return false;
    phone->attached = true;
    phone->bytesServed = 0;
    // A fresh device id on each attach makes clients see a new device, and resetting bytesServed
    // restarts the detach-after budget.
    phone->deviceId = nextDeviceId_++;
    pushToListeners(attachedMessage(*phone));
    return true;
}

bool Hub::detach(int phoneIndex)
{
    std::lock_guard<std::mutex> guard(lock_);
    Phone* phone = find(phoneIndex);
    if (!phone || !phone->attached)
        return false;
    phone->attached = false;
    // Like a pulled cable: every open connection to the phone ends at once.
    for (const auto& conn : deviceConnections_[phoneIndex])
        shutdown(conn->fd, SHUT_RDWR);
    // Services started for this phone but not yet connected are dropped, so takeService refuses
    // their ports.
    for (auto it = services_.begin(); it != services_.end();)
        it = it->first.first == phoneIndex ? services_.erase(it) : std::next(it);
    Plist msg(plist_new_dict());
    plist_dict_set_item(msg.get(), "MessageType", plist_new_string("Detached"));
    plist_dict_set_item(msg.get(), "DeviceID", plist_new_uint(phone->deviceId));
    pushToListeners(toXml(msg.get()));
    return true;
}

// Needs lock_ held by the caller; every listener gets the same XML with tag 0.
void Hub::pushToListeners(const std::string& xml)
{
    for (const auto& conn : listeners_)
        sendUsbmuxPlist(*conn, 0, xml);
}

std::string attachedMessage(const Phone& phone)
{
    Plist msg(plist_new_dict());
    plist_t props = plist_new_dict();
    plist_dict_set_item(props, "ConnectionSpeed", plist_new_uint(480000000));
    plist_dict_set_item(props, "ConnectionType", plist_new_string("USB"));
    plist_dict_set_item(props, "DeviceID", plist_new_uint(phone.deviceId));
    // Gives one value per phone: index 2 yields 0x14100002.
    plist_dict_set_item(props, "LocationID", plist_new_uint(0x14100000u + static_cast<uint32_t>(phone.index)));
    plist_dict_set_item(props, "ProductID", plist_new_uint(phone.productId));
    plist_dict_set_item(props, "SerialNumber", plist_new_string(phone.udid.c_str()));
    plist_dict_set_item(msg.get(), "MessageType", plist_new_string("Attached"));
    plist_dict_set_item(msg.get(), "DeviceID", plist_new_uint(phone.deviceId));
    plist_dict_set_item(msg.get(), "Properties", props);
    return toXml(msg.get());
}

bool sendUsbmuxPlist(Connection& conn, uint32_t tag, const std::string& xml)
{
    unsigned char header[16];
    // The 16-byte little-endian header's length counts the header itself, so a 100-byte XML gives
    // 116. Writes go to conn.fd directly, never through TLS.
    putLE32(header, static_cast<uint32_t>(16 + xml.size()));
    putLE32(header + 4, 1);  // protocol version 1: property lists
    putLE32(header + 8, 8);  // message kind: plist
    putLE32(header + 12, tag);
    std::lock_guard<std::mutex> guard(conn.writeLock);
    return writeAll(conn.fd, header, sizeof header) && writeAll(conn.fd, xml.data(), xml.size());
}

}  // namespace fakephone
