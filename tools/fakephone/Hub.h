#pragma once
// The shared state of fakephone: the phones, which are attached, the clients listening
// for attach/detach messages, the open device connections and the started services.
#include "Options.h"
#include "Tls.h"
#include "Wire.h"

#include <chrono>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace fakephone {

// One accepted socket. Writes from other threads (listener pushes) take `writeLock`.
struct Connection {
    explicit Connection(int socket) : fd(socket) {}
    ~Connection() { SSL_free(ssl); }
    int fd;
    SSL* ssl = nullptr;  // while the conversation runs over TLS
    std::mutex writeLock;
};

// Reads and writes on a connection, through TLS while it is on.
bool connReadExact(Connection& conn, void* buffer, size_t n);
bool connWriteAll(Connection& conn, const void* buffer, size_t n);

// A service's property-list message: 4-byte big-endian length, then the list (binary or
// XML when received; binary or XML as asked when sent). At most `limit` bytes are taken.
bool receiveServicePlist(Connection& conn, Plist* message, uint32_t limit = 1u << 24);
bool sendServicePlist(Connection& conn, plist_t message, bool binary = true);

struct Phone {
    int index = 0;     // 1 or 2, as on the control lines
    std::string root;  // the folder served as "/"
    std::string udid;
    uint32_t productId = 0x12a8;
    uint32_t deviceId = 0;  // usbmux device id; a new one on every attach
    bool attached = true;
    uint64_t bytesServed = 0;
    std::map<std::string, std::string> values;  // lockdown values
};

enum class ServiceKind { Afc2, Afc, NotificationProxy, InstallationProxy, Backup };

class Hub {
public:
    explicit Hub(const Options& options);

    // Makes the pair identity when TLS or pairing needs it; false with `error` on failure.
    bool prepare(std::string* error);
    // Null unless prepared with --tls, --service-tls or --untrusted.
    const PairIdentity* identity() const { return identity_.get(); }
    // The pair record handed out through usbmux.
    std::string pairRecordXml() const;
    // Whether the user has trusted this computer (always, without --untrusted).
    bool trusted() const;
    // Milliseconds until trust comes (for the main loop's wait), -1 when nothing is pending.
    int millisecondsToTrust() const;
    // Once trust has come: sends every listener a Paired message for each attached phone.
    void announceTrust();

    const Options& options() const { return options_; }
    std::string buid() const { return "A1B2C3D4-0000-4000-8000-CA7BA0E00001"; }
    std::string hostId() const { return "5C6A7E00-0000-4000-8000-CA7BA0E00002"; }

    // Snapshot of the attached phones.
    std::vector<Phone> attachedPhones() const;
    bool phoneByDeviceId(uint32_t deviceId, Phone* out) const;
    bool phoneByUdid(const std::string& udid, Phone* out) const;

    // Listen sockets receive Attached/Detached messages from now on.
    void addListener(const std::shared_ptr<Connection>& conn);
    void removeListener(const std::shared_ptr<Connection>& conn);

    // Connections to a phone's ports are cut when the phone detaches.
    void addDeviceConnection(int phoneIndex, const std::shared_ptr<Connection>& conn);
    void removeDeviceConnection(int phoneIndex, const std::shared_ptr<Connection>& conn);

    // A started service waits on a port until one client connects to it.
    uint16_t startService(int phoneIndex, ServiceKind kind);
    bool takeService(int phoneIndex, uint16_t port, ServiceKind* kind);

    // Counts bytes a phone has served; detaches it once the --detach-after limit is
    // reached. Returns how many of `wanted` bytes may still be served.
    uint64_t allowRead(int phoneIndex, uint64_t wanted);
    void noteRead(int phoneIndex, uint64_t bytes);

    // True the first time a --grow file is to grow (it grows once per run).
    bool takeGrowth(const std::string& devicePath);

    // The EscrowBag of the pair record: the backup service starts only for a request
    // carrying it.
    const std::string& escrowBag() const { return escrowBag_; }

    // Advisory locks on the file service's files (AFC_OP_FILE_LOCK), held by a session
    // (`owner`) until it unlocks or ends. False when another session holds a lock that
    // conflicts (the client then hears "would block").
    bool lockFile(const std::string& path, const void* owner, bool exclusive);
    void unlockFile(const std::string& path, const void* owner);
    void releaseLocks(const void* owner);

    bool attach(int phoneIndex);
    bool detach(int phoneIndex);

private:
    void pushToListeners(const std::string& xml);
    Phone* find(int phoneIndex);

    Options options_;
    mutable std::mutex lock_;
    std::vector<Phone> phones_;
    uint32_t nextDeviceId_ = 1;
    uint16_t nextServicePort_ = 49152;
    std::set<std::shared_ptr<Connection>> listeners_;
    std::map<int, std::set<std::shared_ptr<Connection>>> deviceConnections_;
    std::map<std::pair<int, uint16_t>, ServiceKind> services_;
    std::set<std::string> grown_;
    std::string escrowBag_;
    struct FileLock {
        const void* exclusive = nullptr;
        std::set<const void*> shared;
    };
    std::map<std::string, FileLock> locks_;
    std::unique_ptr<PairIdentity> identity_;
    std::unique_ptr<PairIdentity> foreign_;  // --foreign-pair-record: the record handed out instead
    std::chrono::steady_clock::time_point trustAt_;
    bool trustAnnounced_ = false;
};

// The XML of a usbmux Attached message for a phone.
std::string attachedMessage(const Phone& phone);

// Sends one usbmux plist message (header + XML) under the connection's write lock.
bool sendUsbmuxPlist(Connection& conn, uint32_t tag, const std::string& xml);

}  // namespace fakephone
