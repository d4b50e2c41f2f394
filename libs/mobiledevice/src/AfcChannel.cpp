#include "AfcChannel.h"

#include "NoSigpipe.h"

#include <openssl/err.h>
#include <openssl/pem.h>
#include <plist/plist.h>
#include <usbmuxd.h>

#include <fcntl.h>
#include <sched.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/uio.h>

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cstring>

namespace mobiledevice {
namespace {

constexpr size_t kHeaderSize = 40;
constexpr uint64_t kMaxReply = 64ULL << 20;   // larger replies are taken as a broken stream
constexpr size_t kDirectReceive = 16 * 1024;  // larger rests go straight to their target
constexpr int kIoTimeoutSeconds = 30;
constexpr int kSpinMicroseconds = 50;
constexpr size_t kTlsReadBuffer = 256 * 1024;  // encrypted bytes taken from the socket at once

void putLE64(char* at, uint64_t v)
{
    for (int i = 0; i < 8; ++i)
        at[i] = static_cast<char>(v >> (8 * i));
}

uint64_t getLE64(const char* at)
{
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i)
        v = (v << 8) | static_cast<unsigned char>(at[i]);
    return v;
}

}  // namespace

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

uint64_t afcNumberAt(const std::string& bytes, size_t offset)
{
    return offset + 8 <= bytes.size() ? getLE64(bytes.data() + offset) : 0;
}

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

afc_error_t AfcChannel::connect(idevice_t device, lockdownd_service_descriptor_t service,
                                std::unique_ptr<AfcChannel>* out)
{
    if (!device || !service || service->port == 0 || !out)
        return AFC_E_INVALID_ARG;
    std::unique_ptr<AfcChannel> channel(new AfcChannel());
    if (idevice_connect(device, service->port, &channel->conn_) != IDEVICE_E_SUCCESS)
        return AFC_E_MUX_ERROR;
    // The socket comes non-blocking; this connection waits in recv and send instead of a
    // select before each, and gives up on a phone silent for kIoTimeoutSeconds. The same
    // holds under TLS, whose reads (one SSL_read each) would otherwise fail whenever the
    // phone's bytes are not there yet.
    const int fd = idevice_connection_get_fd(channel->conn_, &channel->fd_) == IDEVICE_E_SUCCESS ? channel->fd_ : -1;
    const int flags = fd >= 0 ? fcntl(fd, F_GETFL) : -1;
    timeval timeout{kIoTimeoutSeconds, 0};
    if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0
        || setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout) != 0
        || setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout) != 0)
        return AFC_E_MUX_ERROR;
    if (service->ssl_enabled) {
        if (!channel->startTls(device))
            return AFC_E_MUX_ERROR;
        channel->tls_ = true;
    }
    *out = std::move(channel);
    return AFC_E_SUCCESS;
}

namespace {

// The pair record's data item `key` (PEM text), or empty.
std::string recordData(plist_t record, const char* key)
{
    plist_t item = record ? plist_dict_get_item(record, key) : nullptr;
    if (!item || plist_get_node_type(item) != PLIST_DATA)
        return std::string();
    uint64_t length = 0;
    const char* bytes = plist_get_data_ptr(item, &length);
    return bytes ? std::string(bytes, length) : std::string();
}

}  // namespace

bool AfcChannel::startTls(idevice_t device)
{
    // The client's certificate is the pair record's root, as libimobiledevice presents it;
    // the phone's own certificate is not checked, as there.
    char* udid = nullptr;
    char* data = nullptr;
    uint32_t size = 0;
    plist_t record = nullptr;
    if (idevice_get_udid(device, &udid) == IDEVICE_E_SUCCESS && udid
        && usbmuxd_read_pair_record(udid, &data, &size) == 0 && data)
        plist_from_memory(data, size, &record);
    free(udid);
    free(data);
    const std::string certificatePem = recordData(record, "RootCertificate");
    const std::string keyPem = recordData(record, "RootPrivateKey");
    if (record)
        plist_free(record);
    BIO* certificateBio = BIO_new_mem_buf(certificatePem.data(), static_cast<int>(certificatePem.size()));
    BIO* keyBio = BIO_new_mem_buf(keyPem.data(), static_cast<int>(keyPem.size()));
    X509* certificate = certificateBio ? PEM_read_bio_X509(certificateBio, nullptr, nullptr, nullptr) : nullptr;
    EVP_PKEY* key = keyBio ? PEM_read_bio_PrivateKey(keyBio, nullptr, nullptr, nullptr) : nullptr;
    BIO_free(certificateBio);
    BIO_free(keyBio);
    tlsContext_ = SSL_CTX_new(TLS_client_method());
    bool ok = tlsContext_ && certificate && key && SSL_CTX_use_certificate(tlsContext_, certificate) == 1
              && SSL_CTX_use_PrivateKey(tlsContext_, key) == 1;
    X509_free(certificate);
    EVP_PKEY_free(key);
    if (ok) {
        // Phones before iOS 10 speak only TLS 1.0 with older ciphers.
        SSL_CTX_set_security_level(tlsContext_, 0);
        SSL_CTX_set_verify(tlsContext_, SSL_VERIFY_NONE, nullptr);
        SSL_CTX_set_read_ahead(tlsContext_, 1);
        SSL_CTX_set_default_read_buffer_len(tlsContext_, kTlsReadBuffer);
        SSL_CTX_set_mode(tlsContext_, SSL_MODE_AUTO_RETRY);
        tlsSession_ = SSL_new(tlsContext_);
        const NoSigpipe quiet;
        ok = tlsSession_ && SSL_set_fd(tlsSession_, fd_) == 1 && SSL_connect(tlsSession_) == 1;
    }
    // Records are then written to memory and sent from there (sendBytes): one send for a
    // request's records, and no SIGPIPE whatever state the phone is in.
    BIO* out = ok ? BIO_new(BIO_s_mem()) : nullptr;
    if (out)
        SSL_set0_wbio(tlsSession_, out);
    ok = ok && out;
    ERR_clear_error();
    return ok;
}

AfcChannel::~AfcChannel()
{
    SSL_free(tlsSession_);  // no close of TLS: the connection ends with the socket
    SSL_CTX_free(tlsContext_);
    if (conn_)
        idevice_disconnect(conn_);
}

afc_error_t AfcChannel::fail()
{
    broken_ = true;
    return AFC_E_MUX_ERROR;
}

bool AfcChannel::sendBytes(const char* a, size_t aSize, const char* b, size_t bSize)
{
    if (tls_) {
        for (const auto& part : {std::make_pair(a, aSize), std::make_pair(b, bSize)}) {
            size_t done = 0;
            while (done < part.second) {
                size_t sent = 0;
                if (SSL_write_ex(tlsSession_, part.first + done, part.second - done, &sent) != 1 || sent == 0) {
                    ERR_clear_error();
                    return false;
                }
                done += sent;
            }
        }
        BIO* out = SSL_get_wbio(tlsSession_);
        char* records = nullptr;
        const long size = BIO_get_mem_data(out, &records);
        const bool sent = size <= 0 || sendBytesPlain(records, static_cast<size_t>(size), nullptr, 0);
        BIO_reset(out);
        return sent;
    }
    return sendBytesPlain(a, aSize, b, bSize);
}

bool AfcChannel::sendBytesPlain(const char* a, size_t aSize, const char* b, size_t bSize)
{
    iovec parts[2] = {{const_cast<char*>(a), aSize}, {const_cast<char*>(b), bSize}};
    iovec* next = parts;
    int count = bSize > 0 ? 2 : 1;
    while (count > 0) {
        msghdr message{};
        message.msg_iov = next;
        message.msg_iovlen = static_cast<size_t>(count);
        ssize_t sent = sendmsg(fd_, &message, MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent <= 0)
            return false;
        while (count > 0 && static_cast<size_t>(sent) >= next->iov_len) {
            sent -= static_cast<ssize_t>(next->iov_len);
            ++next;
            --count;
        }
        if (count > 0) {
            next->iov_base = static_cast<char*>(next->iov_base) + sent;
            next->iov_len -= static_cast<size_t>(sent);
        }
    }
    return true;
}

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
    owed_.push_back({nextPacket_++, discardReply, nullptr});
    // A request whose answer nobody waits for goes out with the next one (one system call
    // and one wake-up of the phone for both), or before the next reply is awaited.
    if (discardReply && size == 0) {
        held_ += packet;
        return AFC_E_SUCCESS;
    }
    if (!held_.empty()) {
        packet.insert(0, held_);
        held_.clear();
    }
    if (!sendBytes(packet.data(), packet.size(), data, size))
        return fail();
    return AFC_E_SUCCESS;
}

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
    while (!owed_.empty() && (owed_.front().discard || owed_.front().parked) && !(until && until->done)) {
        ParkedRead* parked = owed_.front().parked;
        const afc_error_t e =
            parked ? receiveOne(&reply, parked->into, parked->capacity) : receiveOne(&reply, nullptr, 0);
        if (parked) {
            parked->done = true;
            parked->result = broken_ ? AFC_E_MUX_ERROR : e;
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
    const std::string out = std::move(held_);
    held_.clear();
    return sendBytes(out.data(), out.size(), nullptr, 0) ? AFC_E_SUCCESS : fail();
}

// What recv gives, except that a reply not there yet is first waited for briefly without
// sleeping: a phone close by answers within microseconds, and a sleep and wake-up cost more.
ssize_t AfcChannel::receiveSoon(char* target, size_t room)
{
    // On a single processor the answer cannot come while this thread polls.
    static const bool worthPolling = [] {
        cpu_set_t cpus;
        return sched_getaffinity(0, sizeof cpus, &cpus) == 0 && CPU_COUNT(&cpus) > 1;
    }();
    if (!worthPolling)
        return recv(fd_, target, room, 0);
    ssize_t got = recv(fd_, target, room, MSG_DONTWAIT);
    if (got >= 0 || (errno != EAGAIN && errno != EWOULDBLOCK))
        return got;
    const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(kSpinMicroseconds);
    do {
        got = recv(fd_, target, room, MSG_DONTWAIT);
        if (got >= 0 || (errno != EAGAIN && errno != EWOULDBLOCK))
            return got;
    } while (std::chrono::steady_clock::now() < until);
    return recv(fd_, target, room, 0);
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
            ssize_t got = 0;
            if (tls_) {
                size_t received = 0;
                if (SSL_read_ex(tlsSession_, target, room, &received) != 1) {
                    ERR_clear_error();
                    return false;
                }
                got = static_cast<ssize_t>(received);
            } else {
                got = receiveSoon(target, room);
                if (got < 0 && errno == EINTR)
                    continue;
            }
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
        if (!take(into, kept) || !take(nullptr, size - kept))
            return fail();
        reply->received = static_cast<uint32_t>(kept);
    } else {
        reply->payload.resize(size);
        if (size > 0 && !take(&reply->payload[0], size))
            return fail();
    }
    if (reply->operation == kAfcOpStatus) {
        const uint64_t code = afcNumberAt(reply->payload, 0);
        if (code != 0)
            return static_cast<afc_error_t>(code);
    }
    return AFC_E_SUCCESS;
}

afc_error_t AfcChannel::receive(AfcReply* reply, char* into, uint32_t capacity)
{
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
