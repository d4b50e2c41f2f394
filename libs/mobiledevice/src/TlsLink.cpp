#include "TlsLink.h"

#include "NoSigpipe.h"
#include "PairRecord.h"
#include "Socket.h"

#include <openssl/err.h>
#include <openssl/pem.h>

#include <cerrno>
#include <cstdlib>
#include <string>

namespace mobiledevice {
namespace {

constexpr size_t kReadBuffer = 256 * 1024;  // encrypted bytes taken from the socket at once

}  // namespace

TlsLink::~TlsLink()
{
    SSL_free(session_);  // no close of TLS: the connection ends with the socket
    SSL_CTX_free(context_);
}

bool TlsLink::start(int fd, idevice_t device, bool tls10Only)
{
    fd_ = fd;
    char* udid = nullptr;
    const OwnedPlist record =
        idevice_get_udid(device, &udid) == IDEVICE_E_SUCCESS && udid ? readPairRecord(udid) : nullptr;
    free(udid);
    const std::string certificatePem = recordData(record.get(), "RootCertificate");
    const std::string keyPem = recordData(record.get(), "RootPrivateKey");
    BIO* certificateBio = BIO_new_mem_buf(certificatePem.data(), static_cast<int>(certificatePem.size()));
    BIO* keyBio = BIO_new_mem_buf(keyPem.data(), static_cast<int>(keyPem.size()));
    X509* certificate = certificateBio ? PEM_read_bio_X509(certificateBio, nullptr, nullptr, nullptr) : nullptr;
    EVP_PKEY* key = keyBio ? PEM_read_bio_PrivateKey(keyBio, nullptr, nullptr, nullptr) : nullptr;
    BIO_free(certificateBio);
    BIO_free(keyBio);
    context_ = SSL_CTX_new(TLS_client_method());
    bool ok = context_ && certificate && key && SSL_CTX_use_certificate(context_, certificate) == 1
              && SSL_CTX_use_PrivateKey(context_, key) == 1;
    X509_free(certificate);
    EVP_PKEY_free(key);
    if (ok) {
        // Phones before iOS 10 speak only TLS 1.0 with older ciphers; the phone's own
        // certificate is not checked, as libimobiledevice does not.
        SSL_CTX_set_security_level(context_, 0);
        SSL_CTX_set_min_proto_version(context_, TLS1_VERSION);
        if (tls10Only)
            SSL_CTX_set_max_proto_version(context_, TLS1_VERSION);
        SSL_CTX_set_verify(context_, SSL_VERIFY_NONE, nullptr);
        // Where TLS 1.3 is spoken, AES-128-GCM is asked for first: as sound as the others
        // and the fastest of them with AES instructions, which matters for large copies.
        SSL_CTX_set_ciphersuites(context_,
                                 "TLS_AES_128_GCM_SHA256:TLS_AES_256_GCM_SHA384:TLS_CHACHA20_POLY1305_SHA256");
        SSL_CTX_set_read_ahead(context_, 1);
        SSL_CTX_set_default_read_buffer_len(context_, kReadBuffer);
        SSL_CTX_set_mode(context_, SSL_MODE_AUTO_RETRY);
        session_ = SSL_new(context_);
        const NoSigpipe quiet;
        ok = session_ && SSL_set_fd(session_, fd_) == 1 && SSL_connect(session_) == 1;
    }
    // Records are then written to memory and sent from there (send): one send for a
    // request's records, and no SIGPIPE whatever state the phone is in. They are read
    // through receiveSoon.
    BIO* out = ok ? BIO_new(BIO_s_mem()) : nullptr;
    if (out)
        SSL_set0_wbio(session_, out);
    BIO_METHOD* soon = readMethod();
    BIO* in = ok && soon ? BIO_new(soon) : nullptr;
    if (in) {
        BIO_set_data(in, this);
        SSL_set0_rbio(session_, in);
    }
    ERR_clear_error();
    return ok && out && in;
}

// Reads through receiveSoon: the phone's next records are usually on their way.
BIO_METHOD* TlsLink::readMethod()
{
    static BIO_METHOD* const method = [] {
        BIO_METHOD* m = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, "phone socket");
        if (m) {
            BIO_meth_set_create(m, [](BIO* bio) {
                BIO_set_init(bio, 1);
                return 1;
            });
            BIO_meth_set_read_ex(m, &TlsLink::readRecords);
            BIO_meth_set_ctrl(m,
                              [](BIO*, int command, long, void*) -> long { return command == BIO_CTRL_FLUSH ? 1 : 0; });
        }
        return m;
    }();
    return method;
}

int TlsLink::readRecords(BIO* bio, char* into, size_t room, size_t* got)
{
    const int fd = static_cast<TlsLink*>(BIO_get_data(bio))->fd_;
    ssize_t n = 0;
    do
        n = receiveSoon(fd, into, room);
    while (n < 0 && errno == EINTR);
    if (n <= 0)
        return 0;
    *got = static_cast<size_t>(n);
    return 1;
}

bool TlsLink::send(const char* a, size_t aSize, const char* b, size_t bSize)
{
    for (const auto& part : {std::make_pair(a, aSize), std::make_pair(b, bSize)}) {
        size_t done = 0;
        while (done < part.second) {
            size_t sent = 0;
            if (SSL_write_ex(session_, part.first + done, part.second - done, &sent) != 1 || sent == 0) {
                ERR_clear_error();
                return false;
            }
            done += sent;
        }
    }
    BIO* out = SSL_get_wbio(session_);
    char* records = nullptr;
    const long size = BIO_get_mem_data(out, &records);
    const bool sent = size <= 0 || sendAll(fd_, records, static_cast<size_t>(size));
    BIO_reset(out);
    return sent;
}

ssize_t TlsLink::receive(char* into, size_t room)
{
    size_t received = 0;
    if (SSL_read_ex(session_, into, room, &received) != 1) {
        ERR_clear_error();
        return -1;
    }
    return static_cast<ssize_t>(received);
}

}  // namespace mobiledevice
