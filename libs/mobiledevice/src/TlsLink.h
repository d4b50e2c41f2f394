#pragma once
// TLS spoken on a phone service's socket (the lockdown session and TLS file services):
// records arriving together are taken in one read, a request's records leave in one send,
// and a read waits for the phone's bytes instead of sleeping between tries.
#include <libimobiledevice/libimobiledevice.h>
#include <openssl/ssl.h>

#include <cstddef>
#include <sys/types.h>

namespace mobiledevice {

class TlsLink {
public:
    TlsLink() = default;
    ~TlsLink();
    TlsLink(const TlsLink&) = delete;
    TlsLink& operator=(const TlsLink&) = delete;

    // The handshake on the blocking socket `fd`, presenting the root certificate of the
    // phone's pair record as libimobiledevice does; `tls10Only` for phones before iOS 10.
    bool start(int fd, idevice_t device, bool tls10Only);
    // Encrypts a and then b and sends their records together.
    bool send(const char* a, size_t aSize, const char* b = nullptr, size_t bSize = 0);
    // Decrypted bytes into `into`: at most one record's worth; <= 0 when the link failed.
    ssize_t receive(char* into, size_t room);

private:
    static BIO_METHOD* readMethod();
    static int readRecords(BIO* bio, char* into, size_t room, size_t* got);

    int fd_ = -1;
    SSL_CTX* context_ = nullptr;
    SSL* session_ = nullptr;
};

}  // namespace mobiledevice
