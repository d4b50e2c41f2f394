#pragma once
// One connection to the phone's file service, speaking AFC directly: requests are framed
// here and replies are read straight into the caller's memory. Several requests may be in
// flight, and each reply is matched to its request by its packet number: a reply that
// comes before its turn is put where its request wants it (a parked read's memory) or kept
// until its turn. A request may thus be sent before the replies to earlier ones are read: a close
// need not wait for its answer, the attributes of a folder's entries can be asked for
// together, and a read can be left in flight while the caller does other work (its reply
// is parked in the memory it names when a later reply is awaited).
#include <libimobiledevice/afc.h>
#include <libimobiledevice/libimobiledevice.h>
#include <libimobiledevice/lockdown.h>

#include "TlsLink.h"

#include <cstddef>
#include <cstdint>
#include <sys/types.h>
#include <deque>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace mobiledevice {

enum AfcOperation : uint64_t {
    kAfcOpStatus = 1,
    kAfcOpData = 2,
    kAfcOpReadDir = 3,
    kAfcOpRemovePath = 8,
    kAfcOpMakeDir = 9,
    kAfcOpGetFileInfo = 0xA,
    kAfcOpGetDevInfo = 0xB,
    kAfcOpFileOpen = 0xD,
    kAfcOpFileOpenResult = 0xE,
    kAfcOpFileRead = 0xF,
    kAfcOpFileWrite = 0x10,
    kAfcOpFileSeek = 0x11,
    kAfcOpFileTell = 0x12,
    kAfcOpFileTellResult = 0x13,
    kAfcOpFileClose = 0x14,
    kAfcOpFileSetSize = 0x15,
    kAfcOpRenamePath = 0x18,
};

// A read sent ahead of need: where its data goes, and how it ended once received.
struct ParkedRead {
    char* into = nullptr;
    uint32_t capacity = 0;
    bool done = false;
    afc_error_t result = AFC_E_SUCCESS;
    uint32_t received = 0;
};

struct AfcReply {
    uint64_t operation = 0;
    std::string payload;    // empty when the payload went into the caller's buffer
    uint32_t received = 0;  // bytes put into the caller's buffer
};

class AfcChannel {
public:
    // Connects to the started service on the phone (with TLS when the service asks for it).
    static afc_error_t connect(idevice_t device, lockdownd_service_descriptor_t service,
                               std::unique_ptr<AfcChannel>* out);
    ~AfcChannel();
    AfcChannel(const AfcChannel&) = delete;
    AfcChannel& operator=(const AfcChannel&) = delete;

    // Sends one request: `head` follows the header, `data` (a write's bytes) follows that.
    // With discardReply its reply is read and dropped before the next reply is taken, and
    // a request without data is held to leave with the next request (or flush).
    afc_error_t send(uint64_t operation, const std::string& head, const char* data = nullptr, size_t size = 0,
                     bool discardReply = false);
    // Holds a request without data to leave with the next one sent (or flush); its reply
    // is owed to the caller like any other.
    afc_error_t hold(uint64_t operation, const std::string& head);
    // Reads the reply to the oldest request still owed one. A data reply goes into `into`
    // when it is given (at most `capacity` bytes are kept). A status reply with a code
    // other than 0 gives that code; a broken connection gives AFC_E_MUX_ERROR.
    afc_error_t receive(AfcReply* reply, char* into = nullptr, uint32_t capacity = 0);
    // send, then receive its reply.
    afc_error_t call(uint64_t operation, const std::string& head, AfcReply* reply, char* into = nullptr,
                     uint32_t capacity = 0, const char* data = nullptr, size_t size = 0);

    // Sends a read whose reply is kept in `parked` (which must stay put until it is done or
    // abandoned); the reply is received whenever a later one is awaited. With `held` the
    // request leaves with the next one sent (or flush).
    afc_error_t sendParked(uint64_t operation, const std::string& head, ParkedRead* parked, bool held = false);
    // Receives replies in order until `parked` is done; AFC_E_MUX_ERROR on a broken connection.
    afc_error_t await(ParkedRead* parked);
    // The reply of `parked` will be dropped instead: its memory may go.
    void abandon(ParkedRead* parked);

    // Sends held requests now.
    afc_error_t flush();

    bool broken() const { return broken_; }

private:
    AfcChannel() = default;
    bool sendBytes(const char* a, size_t aSize, const char* b, size_t bSize);
    bool take(char* out, size_t n);
    afc_error_t receiveOne(AfcReply* reply, char* into, uint32_t capacity);
    // The rest of a reply whose header has been read.
    afc_error_t receiveBody(const char* header, AfcReply* reply, char* into, uint32_t capacity);
    std::string frame(uint64_t operation, const std::string& head, size_t dataSize);
    afc_error_t fail();
    // Receives the replies owed before the caller's own (dropped ones and parked reads),
    // or only up to `until` when it is given.
    bool drainUnclaimed(const ParkedRead* until = nullptr);

    struct Owed {
        uint64_t packet;
        bool discard;
        ParkedRead* parked;
    };

    idevice_connection_t conn_ = nullptr;
    int fd_ = -1;                   // the socket, read and written directly when there is no TLS
    std::unique_ptr<TlsLink> tls_;  // when the service asked for TLS
    bool broken_ = false;
    uint64_t nextPacket_ = 0;
    std::deque<Owed> owed_;
    // Takes a reply that came before its turn, for the owed request `at`; false when the
    // connection broke.
    bool takeEarly(const char* header, std::deque<Owed>::iterator at);
    // Replies that came before their turn, by packet number, with their result.
    struct Early {
        AfcReply reply;
        afc_error_t result = AFC_E_SUCCESS;
    };
    std::map<uint64_t, Early> early_;
    std::string held_;  // requests not sent yet (see send)
    std::vector<char> in_ = std::vector<char>(64 * 1024);
    size_t inAt_ = 0;
    size_t inEnd_ = 0;
};

// Little-endian numbers as AFC carries them.
std::string afcNumbers(std::initializer_list<uint64_t> values);
uint64_t afcNumberAt(const std::string& bytes, size_t offset);
// The NUL-separated strings of a listing or key/value reply.
std::vector<std::string> afcStrings(const std::string& payload);

}  // namespace mobiledevice
