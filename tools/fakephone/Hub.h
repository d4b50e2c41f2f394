#pragma once
// The shared state of fakephone: the phones, which are attached, the clients listening
// for attach/detach messages, the open device connections and the started services.
#include "Options.h"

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
    int fd;
    std::mutex writeLock;
};

struct Phone {
    int index = 0;                     // 1 or 2, as on the control lines
    std::string root;                  // the folder served as "/"
    std::string udid;
    uint32_t productId = 0x12a8;
    uint32_t deviceId = 0;             // usbmux device id; a new one on every attach
    bool attached = true;
    uint64_t bytesServed = 0;
    std::map<std::string, std::string> values;  // lockdown values
};

enum class ServiceKind { Afc2, Afc };

class Hub {
public:
    explicit Hub(const Options& options);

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
};

// The XML of a usbmux Attached message for a phone.
std::string attachedMessage(const Phone& phone);

// Sends one usbmux plist message (header + XML) under the connection's write lock.
bool sendUsbmuxPlist(Connection& conn, uint32_t tag, const std::string& xml);

}  // namespace fakephone
