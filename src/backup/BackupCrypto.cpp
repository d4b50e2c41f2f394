#include "backup/BackupCrypto.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

namespace backup {
namespace {

QByteArray pbkdf2(const QByteArray& password, const QByteArray& salt, int rounds, int length, const EVP_MD* md)
{
    QByteArray key(length, Qt::Uninitialized);
    if (rounds < 1 || length < 1
        || PKCS5_PBKDF2_HMAC(password.constData(), password.size(),
                             reinterpret_cast<const unsigned char*>(salt.constData()), salt.size(), rounds, md, length,
                             reinterpret_cast<unsigned char*>(key.data()))
               != 1)
        return QByteArray();
    return key;
}

const EVP_CIPHER* wrapCipher(int kekSize)
{
    switch (kekSize) {
    case 16:
        return EVP_aes_128_wrap();
    case 24:
        return EVP_aes_192_wrap();
    case 32:
        return EVP_aes_256_wrap();
    default:
        return nullptr;
    }
}

QByteArray keyWrap(const QByteArray& kek, const QByteArray& input, bool encrypt)
{
    const EVP_CIPHER* cipher = wrapCipher(kek.size());
    if (!cipher || input.size() < 16 || input.size() % 8 != 0)
        return QByteArray();
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    if (!ctx)
        return QByteArray();
    EVP_CIPHER_CTX_set_flags(ctx, EVP_CIPHER_CTX_FLAG_WRAP_ALLOW);
    QByteArray out(input.size() + 16, Qt::Uninitialized);
    int written = 0;
    int last = 0;
    const auto* key = reinterpret_cast<const unsigned char*>(kek.constData());
    auto* to = reinterpret_cast<unsigned char*>(out.data());
    const auto* from = reinterpret_cast<const unsigned char*>(input.constData());
    const bool done = EVP_CipherInit_ex(ctx, cipher, nullptr, key, nullptr, encrypt ? 1 : 0) == 1
                      && EVP_CipherUpdate(ctx, to, &written, from, input.size()) == 1
                      && EVP_CipherFinal_ex(ctx, to + written, &last) == 1;
    EVP_CIPHER_CTX_free(ctx);
    if (!done || written <= 0)
        return QByteArray();
    out.truncate(written + last);
    return out;
}

}  // namespace

QByteArray pbkdf2Sha1(const QByteArray& password, const QByteArray& salt, int rounds, int length)
{
    return pbkdf2(password, salt, rounds, length, EVP_sha1());
}

QByteArray pbkdf2Sha256(const QByteArray& password, const QByteArray& salt, int rounds, int length)
{
    return pbkdf2(password, salt, rounds, length, EVP_sha256());
}

QByteArray aesUnwrap(const QByteArray& kek, const QByteArray& wrapped) { return keyWrap(kek, wrapped, false); }
QByteArray aesWrap(const QByteArray& kek, const QByteArray& key) { return keyWrap(kek, key, true); }

struct AesCbc::Context {
    EVP_CIPHER_CTX* ctx;
};

AesCbc::AesCbc(const QByteArray& key, bool encrypt, bool padding)
{
    if (key.size() != 32)
        return;
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    if (!ctx)
        return;
    static const unsigned char kZeroIv[16] = {};
    if (EVP_CipherInit_ex(ctx, EVP_aes_256_cbc(), nullptr, reinterpret_cast<const unsigned char*>(key.constData()),
                          kZeroIv, encrypt ? 1 : 0)
        != 1) {
        EVP_CIPHER_CTX_free(ctx);
        return;
    }
    EVP_CIPHER_CTX_set_padding(ctx, padding ? 1 : 0);
    FContext = new Context{ctx};
}

AesCbc::~AesCbc()
{
    if (FContext) {
        EVP_CIPHER_CTX_free(FContext->ctx);
        delete FContext;
    }
}

bool AesCbc::update(const char* data, int size, QByteArray* out)
{
    if (!FContext)
        return false;
    const int at = out->size();
    out->resize(at + size + 16);
    int written = 0;
    if (EVP_CipherUpdate(FContext->ctx, reinterpret_cast<unsigned char*>(out->data() + at), &written,
                         reinterpret_cast<const unsigned char*>(data), size)
        != 1) {
        out->resize(at);
        return false;
    }
    out->resize(at + written);
    return true;
}

bool AesCbc::finish(QByteArray* out)
{
    if (!FContext)
        return false;
    const int at = out->size();
    out->resize(at + 16);
    int written = 0;
    const bool done =
        EVP_CipherFinal_ex(FContext->ctx, reinterpret_cast<unsigned char*>(out->data() + at), &written) == 1;
    out->resize(at + (done ? written : 0));
    return done;
}

QByteArray encryptCbc(const QByteArray& key, const QByteArray& plain)
{
    AesCbc cipher(key, true);
    QByteArray out;
    if (!cipher.update(plain.constData(), plain.size(), &out) || !cipher.finish(&out))
        return QByteArray();
    return out;
}

bool decryptCbc(const QByteArray& key, const QByteArray& cipher, QByteArray* plain, bool padding)
{
    AesCbc aes(key, false, padding);
    plain->clear();
    return aes.update(cipher.constData(), cipher.size(), plain) && aes.finish(plain);
}

QByteArray randomBytes(int size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    RAND_bytes(reinterpret_cast<unsigned char*>(bytes.data()), size);
    return bytes;
}

}  // namespace backup
