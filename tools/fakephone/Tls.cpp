/*
 * Creates a fresh certificate authority, plus a host and a device certificate issued by it, on
 * every run. It packs them into a pair record and sets up the TLS server context for the phone's
 * end. make must succeed before accept returns anything, and limitToTls10 only takes effect after
 * make has built the context. The SSL objects that accept returns write through a buffering BIO,
 * which tlsWriteAll flushes at its end. The read and write helpers clear OpenSSL's error queue on
 * failure so a stale error does not carry over into later calls on the thread.
 */
#include "Tls.h"

#include "Wire.h"

#include <openssl/encoder.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <memory>

namespace fakephone {
namespace {

struct KeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct CertFree {
    void operator()(X509* cert) const { X509_free(cert); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;
using Cert = std::unique_ptr<X509, CertFree>;

// Ten years in seconds without leap days: 10 × 365 × 24 × 3600 = 315360000.
constexpr long kTenYears = 10L * 365 * 24 * 3600;
// Bytes of TLS records held back before they reach the socket: 320 × 1024 = 327680, unless a flush
// sends them earlier.
constexpr long kGatheredRecords = 320 * 1024;

bool addExtension(X509* cert, X509* issuer, int nid, const char* value)
{
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    // Issuer and subject are set in the context because extension values such as "hash" are
    // computed from them.
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    if (!ext)
        return false;
    const bool ok = X509_add_ext(cert, ext, -1) == 1;
    X509_EXTENSION_free(ext);
    return ok;
}

// A certificate for `key` named `name`, issued by `issuer` (itself when null) and signed with
// `issuerKey`. Subject and issuer names are set so that a verifier can chain it to the root.
Cert makeCertificate(EVP_PKEY* key, const char* name, X509* issuer, EVP_PKEY* issuerKey, long serial, bool authority)
{
    Cert cert(X509_new());
    // Version value 2 denotes X.509 v3, which is required for the extensions added below.
    if (!cert || X509_set_version(cert.get(), 2) != 1)
        return nullptr;
    X509_NAME* subject = X509_get_subject_name(cert.get());
    if (X509_NAME_add_entry_by_txt(subject, "O", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("fakephone"),
                                   -1, -1, 0)
            != 1
        || X509_NAME_add_entry_by_txt(subject, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(name), -1,
                                      -1, 0)
               != 1)
        return nullptr;
    // make passes serials 1, 2 and 3 for root, host and device, so the three certificates of one
    // issuer stay distinct.
    ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial);
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), 0);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), kTenYears);
    X509_set_pubkey(cert.get(), key);
    // With no issuer, the issuer name equals the certificate's own subject, making the root
    // self-signed; the others carry the root's subject, which is what chain building matches.
    X509_set_issuer_name(cert.get(), X509_get_subject_name(issuer ? issuer : cert.get()));
    X509* signer = issuer ? issuer : cert.get();
    const bool extended =
        addExtension(cert.get(), signer, NID_basic_constraints, authority ? "critical,CA:TRUE" : "critical,CA:FALSE")
        && addExtension(cert.get(), signer, NID_subject_key_identifier, "hash")
        && addExtension(cert.get(), signer, NID_key_usage,
                        authority ? "critical,keyCertSign,cRLSign,digitalSignature,keyEncipherment"
                                  : "critical,digitalSignature,keyEncipherment");
    if (!extended || X509_sign(cert.get(), issuerKey, EVP_sha256()) == 0)
        return nullptr;
    return cert;
}

// The memory BIO's contents are copied into the string before the BIO is freed.
std::string pem(X509* cert)
{
    BIO* bio = BIO_new(BIO_s_mem());
    PEM_write_bio_X509(bio, cert);
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio, &data);
    std::string out(data, static_cast<size_t>(size));
    BIO_free(bio);
    return out;
}

// A private key in the traditional form ("RSA PRIVATE KEY"), as pair records hold it.
std::string pem(EVP_PKEY* key)
{
    BIO* bio = BIO_new(BIO_s_mem());
    PEM_write_bio_PrivateKey_traditional(bio, key, nullptr, nullptr, 0, nullptr, nullptr);
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio, &data);
    std::string out(data, static_cast<size_t>(size));
    BIO_free(bio);
    return out;
}

// The public key as PKCS#1 PEM ("RSA PUBLIC KEY").
std::string publicPem(EVP_PKEY* key)
{
    // On any failure the result is empty, which make treats as a TLS setup failure.
    OSSL_ENCODER_CTX* encoder =
        OSSL_ENCODER_CTX_new_for_pkey(key, OSSL_KEYMGMT_SELECT_PUBLIC_KEY, "PEM", "type-specific", nullptr);
    unsigned char* data = nullptr;
    size_t size = 0;
    std::string out;
    if (encoder && OSSL_ENCODER_to_data(encoder, &data, &size) == 1)
        out.assign(reinterpret_cast<char*>(data), size);
    OPENSSL_free(data);
    OSSL_ENCODER_CTX_free(encoder);
    return out;
}

void setData(plist_t dict, const char* key, const std::string& bytes)
{
    // The new data node is handed to the dictionary and is freed along with the record.
    plist_dict_set_item(dict, key, plist_new_data(bytes.data(), bytes.size()));
}

}  // namespace

PairIdentity::~PairIdentity() { SSL_CTX_free(context_); }

bool PairIdentity::make(const std::string& hostId, const std::string& buid, std::string* error)
{
    // Three independent 2048-bit RSA keys are made on every call, so each run hands out a
    // different pair record.
    Key rootKey(EVP_RSA_gen(2048));
    Key hostKey(EVP_RSA_gen(2048));
    Key deviceKey(EVP_RSA_gen(2048));
    if (!rootKey || !hostKey || !deviceKey) {
        *error = "cannot make keys";
        return false;
    }
    Cert root = makeCertificate(rootKey.get(), "Root", nullptr, rootKey.get(), 1, true);
    // Host and device certificates are attempted only when the root exists, since both are issued
    // and signed by it.
    Cert host = root ? makeCertificate(hostKey.get(), "Host", root.get(), rootKey.get(), 2, false) : nullptr;
    Cert device = root ? makeCertificate(deviceKey.get(), "Device", root.get(), rootKey.get(), 3, false) : nullptr;
    if (!root || !host || !device) {
        *error = "cannot make certificates";
        return false;
    }

    Plist record(plist_new_dict());
    setData(record.get(), "DeviceCertificate", pem(device.get()));
    setData(record.get(), "HostCertificate", pem(host.get()));
    setData(record.get(), "HostPrivateKey", pem(hostKey.get()));
    setData(record.get(), "RootCertificate", pem(root.get()));
    setData(record.get(), "RootPrivateKey", pem(rootKey.get()));
    plist_dict_set_item(record.get(), "HostID", plist_new_string(hostId.c_str()));
    plist_dict_set_item(record.get(), "SystemBUID", plist_new_string(buid.c_str()));
    plist_dict_set_item(record.get(), "WiFiMACAddress", plist_new_string("02:00:ca:7b:a0:01"));
    pairRecord_ = toXml(record.get());
    devicePublicKey_ = publicPem(deviceKey.get());

    // The phone's end: its own certificate, and only clients holding the pair record's
    // root or host certificate (libimobiledevice 1.3 presents the root, later hosts the
    // host certificate, which chains to the root) get through.
    context_ = SSL_CTX_new(TLS_server_method());
    // Only the root goes into the trust store; a client presenting the host certificate still
    // verifies because it chains to that root. An empty device public key also counts as a setup
    // failure here.
    if (!context_ || SSL_CTX_use_certificate(context_, device.get()) != 1
        || SSL_CTX_use_PrivateKey(context_, deviceKey.get()) != 1
        || X509_STORE_add_cert(SSL_CTX_get_cert_store(context_), root.get()) != 1 || devicePublicKey_.empty()) {
        *error = "cannot set up TLS";
        return false;
    }
    // With no callback, the handshake fails when the client sends no certificate or one that does
    // not chain to the root.
    SSL_CTX_set_verify(context_, SSL_VERIFY_PEER | SSL_VERIFY_FAIL_IF_NO_PEER_CERT, nullptr);
    // libimobiledevice offers only TLS 1.0 to a phone whose version it has not asked for,
    // as phones before iOS 10 spoke; a phone accepts it.
    SSL_CTX_set_security_level(context_, 0);
    SSL_CTX_set_min_proto_version(context_, TLS1_VERSION);
    SSL_CTX_set_cipher_list(context_, "DEFAULT:@SECLEVEL=0");
    SSL_CTX_set_num_tickets(context_, 0);  // nothing unasked after the handshake
    // SSL_read and SSL_write retry internally after handshake or other non-data records instead of
    // returning early with nothing read.
    SSL_CTX_set_mode(context_, SSL_MODE_AUTO_RETRY);
    return true;
}

void PairIdentity::limitToTls10()
{
    if (context_)
        SSL_CTX_set_max_proto_version(context_, TLS1_VERSION);
}

SSL* PairIdentity::accept(int fd) const
{
    // Null when make has not run or has failed.
    SSL* ssl = context_ ? SSL_new(context_) : nullptr;
    if (!ssl)
        return nullptr;
    if (SSL_set_fd(ssl, fd) != 1 || SSL_accept(ssl) != 1) {
        // The reason is read before the queue is cleared; a client that simply hung up leaves no
        // error and is reported as "connection ended".
        const unsigned long reason = ERR_peek_error();
        fprintf(stderr, "fakephone: TLS handshake refused: %s\n",
                reason ? ERR_reason_error_string(reason) : "connection ended");
        ERR_clear_error();
        SSL_free(ssl);
        return nullptr;
    }
    // Records are gathered and leave together at each tlsWriteAll's end (one system call for
    // a large reply's many records, not one each).
    BIO* socket = SSL_get_wbio(ssl);
    BIO* gathered = BIO_new(BIO_f_buffer());
    // The extra reference keeps the socket BIO alive while it sits under the buffer, because
    // SSL_set0_wbio releases the reference it held as the write BIO. If any step fails, the plain
    // socket BIO stays the write BIO and writes go out unbuffered.
    if (gathered && BIO_set_write_buffer_size(gathered, kGatheredRecords) == 1 && BIO_up_ref(socket) == 1) {
        BIO_push(gathered, socket);
        SSL_set0_wbio(ssl, gathered);
    } else {
        BIO_free(gathered);
    }
    return ssl;
}

bool tlsReadExact(SSL* ssl, void* buffer, size_t n)
{
    auto* p = static_cast<char*>(buffer);
    while (n > 0) {
        const int got = tlsReadSome(ssl, p, n);
        if (got <= 0)
            return false;
        p += got;
        n -= static_cast<size_t>(got);
    }
    return true;
}

int tlsReadSome(SSL* ssl, void* buffer, size_t n)
{
    // SSL_read takes an int, so a single request is capped at 2^30 bytes; tlsReadExact loops for
    // the rest.
    const int asked = n > (1u << 30) ? (1 << 30) : static_cast<int>(n);
    const int got = SSL_read(ssl, buffer, asked);
    if (got <= 0)
        ERR_clear_error();
    return got;
}

bool tlsWriteAll(SSL* ssl, const void* buffer, size_t n)
{
    auto* p = static_cast<const char*>(buffer);
    while (n > 0) {
        // The same 2^30 cap applies per SSL_write; the loop advances by whatever each call reports
        // as sent.
        const int part = n > (1u << 30) ? (1 << 30) : static_cast<int>(n);
        const int sent = SSL_write(ssl, p, part);
        if (sent <= 0) {
            ERR_clear_error();
            return false;
        }
        p += sent;
        n -= static_cast<size_t>(sent);
    }
    // Records gathered in the buffer leave only here; a failed flush, such as the send timeout
    // expiring, fails the whole write.
    return BIO_flush(SSL_get_wbio(ssl)) == 1;
}

void tlsEndQuietly(SSL* ssl)
{
    char sink[256];
    // Reads and discards until the client's close_notify arrives or the connection ends.
    while (SSL_read(ssl, sink, sizeof sink) > 0) {
    }
    ERR_clear_error();
    // Marks the connection as shut down so freeing it sends no close_notify of its own.
    SSL_set_quiet_shutdown(ssl, 1);
    SSL_free(ssl);
}

}  // namespace fakephone
