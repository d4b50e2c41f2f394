#pragma once
// The phone's side of pairing and TLS: a root, a host and a device certificate made at start
// (OpenSSL), the pair record the computer is handed (through usbmux ReadPairRecord), and
// the server end of a TLS connection that admits only a client holding that record.
#include <openssl/ssl.h>

#include <string>

namespace fakephone {

class PairIdentity {
public:
    PairIdentity() = default;
    ~PairIdentity();
    PairIdentity(const PairIdentity&) = delete;
    PairIdentity& operator=(const PairIdentity&) = delete;

    // Makes the keys and certificates; false with `error` on failure.
    bool make(const std::string& hostId, const std::string& buid, std::string* error);

    // The pair record as an XML property list (certificates and keys as PEM data).
    const std::string& pairRecordXml() const { return pairRecord_; }
    // The device's public key as lockdownd gives it ("DevicePublicKey": PKCS#1 PEM).
    const std::string& devicePublicKeyPem() const { return devicePublicKey_; }

    // Runs the server side of a TLS handshake on `fd`; the client must present a
    // certificate issued by (or being) this phone's root. Null when the handshake fails.
    SSL* accept(int fd) const;
    // Handshakes speak TLS 1.0 only, as phones before iOS 10 do.
    void limitToTls10();

private:
    SSL_CTX* context_ = nullptr;
    std::string pairRecord_;
    std::string devicePublicKey_;
};

// Exactly n bytes from a TLS connection; false on end or error.
bool tlsReadExact(SSL* ssl, void* buffer, size_t n);
// Some bytes (at most n); 0 or less on end or error.
int tlsReadSome(SSL* ssl, void* buffer, size_t n);
bool tlsWriteAll(SSL* ssl, const void* buffer, size_t n);
// Takes the client's close of TLS (its close_notify), leaving the socket in plain text;
// sends no close of its own, which the client would read as plain text.
void tlsEndQuietly(SSL* ssl);

}  // namespace fakephone
