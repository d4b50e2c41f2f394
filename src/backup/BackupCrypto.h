#pragma once
// The cryptography of encrypted iPhone backups, all done by OpenSSL's libcrypto: the two
// PBKDF2 steps of the password key, AES key wrap (RFC 3394) of class and file keys, and
// AES-256-CBC with a zero IV and PKCS#7 padding for the files themselves.
#include <QByteArray>

#include <atomic>
#include <memory>

namespace backup {

// PBKDF2 with HMAC-SHA1 / HMAC-SHA256; an empty result when libcrypto refuses, or when
// *stop turns true during the rounds (it is looked at every thousand rounds or so).
QByteArray pbkdf2Sha1(const QByteArray& password, const QByteArray& salt, int rounds, int length,
                      const std::atomic<bool>* stop = nullptr);
QByteArray pbkdf2Sha256(const QByteArray& password, const QByteArray& salt, int rounds, int length,
                        const std::atomic<bool>* stop = nullptr);

// AES key unwrap of `wrapped` under `kek` (16, 24 or 32 bytes); empty when the integrity
// check fails, which is what a wrong password gives.
QByteArray aesUnwrap(const QByteArray& kek, const QByteArray& wrapped);
QByteArray aesWrap(const QByteArray& kek, const QByteArray& key);

// AES-256-CBC, zero IV, fed piece by piece. finish() checks and strips the PKCS#7 padding
// on decryption and adds it on encryption; false when the padding is wrong.
class AesCbc {
public:
    AesCbc(const QByteArray& key, bool encrypt, bool padding = true);
    ~AesCbc();
    AesCbc(const AesCbc&) = delete;
    AesCbc& operator=(const AesCbc&) = delete;

    bool ok() const { return FContext != nullptr; }
    // Appends the output for `size` input bytes to *out.
    bool update(const char* data, int size, QByteArray* out);
    bool finish(QByteArray* out);

private:
    struct Context;
    Context* FContext = nullptr;
};

// Whole-buffer forms of AesCbc; decryptCbc returns false on a wrong padding.
QByteArray encryptCbc(const QByteArray& key, const QByteArray& plain);
bool decryptCbc(const QByteArray& key, const QByteArray& cipher, QByteArray* plain, bool padding = true);

QByteArray randomBytes(int size);

}  // namespace backup
