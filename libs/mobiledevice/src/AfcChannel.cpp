/*
 * Implements AfcChannel: requests are framed with a 40-byte little-endian header, held requests
 * are batched into one write, and replies are read through a 64 KiB buffer or straight into the
 * caller's memory. Each request pushes an Owed entry with its packet number, and replies are taken
 * in owed_ order. A reply that arrives before its turn goes through takeEarly into a parked read,
 * is dropped, or waits in early_. Before a caller's own reply is read, drainUnclaimed flushes held
 * requests and consumes the dropped and parked replies ahead of it. Once broken_ is set, send,
 * hold, flush and await refuse with AFC_E_MUX_ERROR.
 */
#include "AfcChannel.h"

#include "Socket.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace mobiledevice {
namespace {

constexpr size_t kHeaderSize = 40;
// receiveBody fails the channel when a reply's total length exceeds this.
constexpr uint64_t kMaxReply = 64ULL << 20;   // larger replies are taken as a broken stream
// Applies only without TLS: a rest of at least this many bytes bypasses in_ and goes straight to
// the target.
constexpr size_t kDirectReceive = 16 * 1024;  // larger rests go straight to their target

// Byte i gets bits 8i to 8i+7, so 0x0102 is written as 02 01 00 00 00 00 00 00.
void putLE64(char* at, uint64_t v)
{
    for (int i = 0; i < 8; ++i)
        at[i] = static_cast<char>(v >> (8 * i));
}

// Builds the value from the highest byte down, the inverse of putLE64.
uint64_t getLE64(const char* at)
{
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i)
        v = (v << 8) | static_cast<unsigned char>(at[i]);
    return v;
}

}  // namespace

// Each value takes 8 bytes in order, so {5, 0} gives 16 bytes.
std::string afcNumbers(std::initializer_list<uint64_t> values)
{
    std::string out(values.size() * 8, '\0');
    size_t at = 0;
    for (uint64_t v : values) {
        putLE64(&out[at], v);
        at += 8;
    }
    return out;
}

// Gives 0 when fewer than 8 bytes remain, so an empty or short status payload counts as code 0.
uint64_t afcNumberAt(const std::string& bytes, size_t offset)
{
    return offset + 8 <= bytes.size() ? getLE64(bytes.data() + offset) : 0;
}

// A trailing NUL adds no empty entry ("a\0b\0" gives "a", "b"), but an empty string between two
// NULs does ("a\0\0b" gives "a", "", "b").
std::vector<std::string> afcStrings(const std::string& payload)
{
    std::vector<std::string> out;
    size_t start = 0;
    while (start < payload.size()) {
        size_t end = payload.find('\0', start);
        if (end == std::string::npos)
            end = payload.size();
        out.emplace_back(payload, start, end - start);
        start = end + 1;
    }
    return out;
}

// Every early return destroys the unique_ptr, which disconnects conn_ through the destructor.
afc_error_t AfcChannel::connect(idevice_t device, lockdownd_service_descriptor_t service,
                                std::unique_ptr<AfcChannel>* out)
{
    if (!device || !service || service->port == 0 || !out)
        return AFC_E_INVALID_ARG;
    std::unique_ptr<AfcChannel> channel(new AfcChannel());
    if (idevice_connect(device, service->port, &channel->conn_) != IDEVICE_E_SUCCESS)
        return AFC_E_MUX_ERROR;
    // This connection waits in recv and send instead of a select before each, and gives up
    // on a phone silent for a while; under TLS too, whose reads would otherwise fail
    // whenever the phone's bytes are not there yet.
    channel->fd_ = blockingSocket(channel->conn_);
    if (channel->fd_ < 0)
        return AFC_E_MUX_ERROR;
    // TLS is started over the same socket after the plain connection is made.
    if (service->ssl_enabled) {
        channel->tls_ = std::make_unique<TlsLink>();
        if (!channel->tls_->start(channel->fd_, device, false))
            return AFC_E_MUX_ERROR;
    }
    *out = std::move(channel);
    return AFC_E_SUCCESS;
}

AfcChannel::~AfcChannel()
{
    // The TLS link is torn down before the connection it runs over.
    tls_.reset();
    if (conn_)
        idevice_disconnect(conn_);
}

// The stream position is unknown after a failed read or write, so the channel is marked unusable
// rather than resynchronised.
afc_error_t AfcChannel::fail()
{
    broken_ = true;
    return AFC_E_MUX_ERROR;
}

bool AfcChannel::sendBytes(const char* a, size_t aSize, const char* b, size_t bSize)
{
    return tls_ ? tls_->send(a, aSize, b, bSize) : sendAll(fd_, a, aSize, b, bSize);
}

// Header fields: magic, total length (header + head + data), this packet's length (header + head),
// packet number, operation. A 3-byte head with 100 data bytes gives 143 and 43. nextPacket_ is not
// advanced here; callers advance it when they push the Owed entry.
std::string AfcChannel::frame(uint64_t operation, const std::string& head, size_t dataSize)
{
    std::string packet(kHeaderSize, '\0');
    memcpy(&packet[0], "CFA6LPAA", 8);
    putLE64(&packet[8], kHeaderSize + head.size() + dataSize);
    putLE64(&packet[16], kHeaderSize + head.size());
    putLE64(&packet[24], nextPacket_);
    putLE64(&packet[32], operation);
    packet += head;
    return packet;
}

afc_error_t AfcChannel::hold(uint64_t operation, const std::string& head)
{
    if (broken_)
        return AFC_E_MUX_ERROR;
    held_ += frame(operation, head, 0);
    // The owed entry is pushed now, so the reply is expected in request order even though the
    // bytes leave later.
    owed_.push_back({nextPacket_++, false, nullptr});
    return AFC_E_SUCCESS;
}

afc_error_t AfcChannel::send(uint64_t operation, const std::string& head, const char* data, size_t size,
                             bool discardReply)
{
    if (broken_)
        return AFC_E_MUX_ERROR;
    std::string packet = frame(operation, head, size);
    // A request carrying data could fill the phone's input while the phone waits to hand
    // over a large parked reply: those are taken first.
    if (size > 0 && !drainUnclaimed())
        return AFC_E_MUX_ERROR;
    // Pushed before the write; if the write fails, the channel is broken anyway.
    owed_.push_back({nextPacket_++, discardReply, nullptr});
    // A request whose answer nobody waits for goes out with the next one (one system call
    // and one wake-up of the phone for both), or before the next reply is awaited.
    if (discardReply && size == 0) {
        held_ += packet;
        return AFC_E_SUCCESS;
    }
    // Held requests carry lower packet numbers, so they go in front to keep the wire order.
    if (!held_.empty()) {
        packet.insert(0, held_);
        held_.clear();
    }
    if (!sendBytes(packet.data(), packet.size(), data, size))
        return fail();
    return AFC_E_SUCCESS;
}

// The record is reset first. On failure it is marked done with the error, so await returns at
// once. On success owed_.back() is the entry just pushed by send or hold.
afc_error_t AfcChannel::sendParked(uint64_t operation, const std::string& head, ParkedRead* parked, bool held)
{
    parked->done = false;
    parked->result = AFC_E_SUCCESS;
    parked->received = 0;
    const afc_error_t e = held ? hold(operation, head) : send(operation, head);
    if (e != AFC_E_SUCCESS) {
        parked->done = true;
        parked->result = e;
        return e;
    }
    owed_.back().parked = parked;
    return AFC_E_SUCCESS;
}

// Returns AFC_E_INTERNAL_ERROR when the front entry is a reply another caller reads with receive,
// since draining would stop there without ever finishing this read.
afc_error_t AfcChannel::await(ParkedRead* parked)
{
    while (!parked->done) {
        if (broken_)
            return AFC_E_MUX_ERROR;
        if (owed_.empty() || (!owed_.front().parked && !owed_.front().discard))
            return AFC_E_INTERNAL_ERROR;  // not owed, or behind a reply somebody else awaits
        if (!drainUnclaimed(parked))
            return AFC_E_MUX_ERROR;
    }
    return parked->result;
}

// The entry becomes a discard, so its reply is still read off the stream to keep it aligned, but
// nothing is written to the parked memory.
void AfcChannel::abandon(ParkedRead* parked)
{
    for (Owed& owed : owed_)
        if (owed.parked == parked) {
            owed.parked = nullptr;
            owed.discard = true;
        }
}

bool AfcChannel::drainUnclaimed(const ParkedRead* until)
{
    if (flush() != AFC_E_SUCCESS)
        return false;
    AfcReply reply;
    // Stops at the first reply a caller claims itself, or as soon as `until` is done.
    while (!owed_.empty() && (owed_.front().discard || owed_.front().parked) && !(until && until->done)) {
        ParkedRead* parked = owed_.front().parked;
        const afc_error_t e =
            parked ? receiveOne(&reply, parked->into, parked->capacity) : receiveOne(&reply, nullptr, 0);
        if (parked) {
            parked->done = true;
            parked->result = broken_ ? AFC_E_MUX_ERROR : e;
            // Only a successful data reply reports a byte count; a status reply leaves 0.
            parked->received = e == AFC_E_SUCCESS && reply.operation == kAfcOpData ? reply.received : 0;
        }
        if (broken_)
            return false;
    }
    return true;
}

afc_error_t AfcChannel::flush()
{
    if (broken_)
        return AFC_E_MUX_ERROR;
    if (held_.empty())
        return AFC_E_SUCCESS;
    // Moved out and cleared before sending, so held_ is empty even if the send fails; a moved-from
    // string's contents are unspecified.
    const std::string out = std::move(held_);
    held_.clear();
    return sendBytes(out.data(), out.size(), nullptr, 0) ? AFC_E_SUCCESS : fail();
}

// Exactly n bytes of the reply stream into `out` (dropped when `out` is null).
bool AfcChannel::take(char* out, size_t n)
{
    while (n > 0) {
        if (inAt_ == inEnd_) {
            // A TLS read gives at most one record, whatever is asked: straight to the target.
            const bool direct = out && (tls_ || n >= kDirectReceive);
            char* target = direct ? out : in_.data();
            const size_t room = direct ? n : in_.size();
            const ssize_t got = tls_ ? tls_->receive(target, room) : receiveSoon(fd_, target, room);
            // Only the plain socket retries on EINTR; a TLS read failure is final.
            if (got < 0 && !tls_ && errno == EINTR)
                continue;
            // A result of 0 means the phone closed the stream, which the caller treats as broken.
            if (got <= 0)
                return false;
            if (direct) {
                out += got;
                n -= static_cast<size_t>(got);
                continue;
            }
            inAt_ = 0;
            inEnd_ = static_cast<size_t>(got);
        }
        const size_t part = std::min(n, inEnd_ - inAt_);
        if (out) {
            memcpy(out, in_.data() + inAt_, part);
            out += part;
        }
        inAt_ += part;
        n -= part;
    }
    return true;
}

afc_error_t AfcChannel::receiveOne(AfcReply* reply, char* into, uint32_t capacity)
{
    for (;;) {
        if (owed_.empty())
            return AFC_E_INTERNAL_ERROR;
        // The front request's reply may already have been kept by takeEarly; it is delivered now
        // and trimmed to capacity when a buffer is given.
        const auto early = early_.find(owed_.front().packet);
        if (early != early_.end()) {
            owed_.pop_front();
            const afc_error_t result = early->second.result;
            *reply = std::move(early->second.reply);
            early_.erase(early);
            if (into && reply->operation == kAfcOpData) {
                const size_t kept = std::min<size_t>(reply->payload.size(), capacity);
                memcpy(into, reply->payload.data(), kept);
                reply->received = static_cast<uint32_t>(kept);
                reply->payload.clear();
            }
            return result;
        }
        char header[kHeaderSize];
        // A wrong magic means the stream has lost its place, so the connection is failed.
        if (!take(header, sizeof header) || memcmp(header, "CFA6LPAA", 8) != 0)
            return fail();
        const uint64_t packet = getLE64(header + 24);
        if (packet == owed_.front().packet) {
            owed_.pop_front();
            return receiveBody(header, reply, into, capacity);
        }
        // A reply ahead of its turn: the phone answered requests in flight in another order.
        const auto at =
            std::find_if(owed_.begin(), owed_.end(), [packet](const Owed& o) { return o.packet == packet; });
        // A packet number that is not owed at all cannot be placed, so the connection is failed.
        if (at == owed_.end() || !takeEarly(header, at))
            return fail();
    }
}

bool AfcChannel::takeEarly(const char* header, std::deque<Owed>::iterator at)
{
    AfcReply reply;
    if (ParkedRead* parked = at->parked) {
        owed_.erase(at);
        const afc_error_t e = receiveBody(header, &reply, parked->into, parked->capacity);
        parked->done = true;
        parked->result = broken_ ? AFC_E_MUX_ERROR : e;
        parked->received = e == AFC_E_SUCCESS && reply.operation == kAfcOpData ? reply.received : 0;
    } else if (at->discard) {
        owed_.erase(at);
        receiveBody(header, &reply, nullptr, 0);
    } else {
        const uint64_t packet = at->packet;
        Early& early = early_[packet];
        early.result = receiveBody(header, &early.reply, nullptr, 0);
    }
    return !broken_;
}

afc_error_t AfcChannel::receiveBody(const char* header, AfcReply* reply, char* into, uint32_t capacity)
{
    // The total length includes the header, so a total of 140 leaves 100 payload bytes. The length
    // checks guard against a corrupt header asking for huge or negative sizes.
    const uint64_t entire = getLE64(header + 8);
    const uint64_t thisLength = getLE64(header + 16);
    if (thisLength < kHeaderSize || entire < thisLength || entire > kMaxReply)
        return fail();
    reply->operation = getLE64(header + 32);
    reply->payload.clear();
    reply->received = 0;
    const size_t size = static_cast<size_t>(entire - kHeaderSize);
    if (into && reply->operation == kAfcOpData) {
        const size_t kept = std::min<size_t>(size, capacity);
        // A data reply longer than capacity has its excess read and dropped: 100 bytes with
        // capacity 64 keep 64 and skip 36, so the next header is read from the right place.
        if (!take(into, kept) || !take(nullptr, size - kept))
            return fail();
        reply->received = static_cast<uint32_t>(kept);
    } else {
        reply->payload.resize(size);
        if (size > 0 && !take(&reply->payload[0], size))
            return fail();
    }
    // A non-zero status code becomes the result, and the payload is still returned.
    if (reply->operation == kAfcOpStatus) {
        const uint64_t code = afcNumberAt(reply->payload, 0);
        if (code != 0)
            return static_cast<afc_error_t>(code);
    }
    return AFC_E_SUCCESS;
}

afc_error_t AfcChannel::receive(AfcReply* reply, char* into, uint32_t capacity)
{
    // Dropped and parked replies ahead are consumed first, so the reply read here belongs to the
    // caller.
    if (!drainUnclaimed())
        return AFC_E_MUX_ERROR;
    if (owed_.empty())
        return AFC_E_INTERNAL_ERROR;
    return receiveOne(reply, into, capacity);
}

afc_error_t AfcChannel::call(uint64_t operation, const std::string& head, AfcReply* reply, char* into,
                             uint32_t capacity, const char* data, size_t size)
{
    const afc_error_t e = send(operation, head, data, size);
    return e != AFC_E_SUCCESS ? e : receive(reply, into, capacity);
}

}  // namespace mobiledevice
