/*
 * Builds the key derivation, key wrapping and streamed CBC declared in the header on libcrypto's
 * EVP interfaces. Both PBKDF2 entry points share one loop that keys a single HMAC context with the
 * password once and restarts it for every later HMAC. Wrapping and unwrapping share keyWrap, which
 * picks the AES key-wrap cipher from the KEK's length. An AesCbc object owns one cipher context
 * for its whole life: construct it, call update for each piece, then call finish once. encryptCbc
 * and decryptCbc run that same sequence over a whole buffer.
 */
#include "backup/BackupCrypto.h"

#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/params.h>
#include <openssl/rand.h>

#include <cstring>

namespace backup {
namespace {

// PBKDF2 (RFC 8018) over libcrypto's HMAC, written out so that a long derivation can be
// stopped between rounds.
QByteArray pbkdf2(const QByteArray& password, const QByteArray& salt, int rounds, int length, const char* digest,
                  const std::atomic<bool>* stop)
{
    // A zero or negative round count or length gives an empty result, never a key.
    if (rounds < 1 || length < 1)
        return QByteArray();
    EVP_MAC* mac = EVP_MAC_fetch(nullptr, "HMAC", nullptr);
    EVP_MAC_CTX* ctx = mac ? EVP_MAC_CTX_new(mac) : nullptr;
    std::unique_ptr<EVP_MAC, void (*)(EVP_MAC*)> macGuard(mac, EVP_MAC_free);
    std::unique_ptr<EVP_MAC_CTX, void (*)(EVP_MAC_CTX*)> ctxGuard(ctx, EVP_MAC_CTX_free);
    // The digest name goes in as a parameter; the size 0 makes OpenSSL measure the string itself.
    OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, const_cast<char*>(digest), 0),
                           OSSL_PARAM_construct_end()};
    const auto* key = reinterpret_cast<const unsigned char*>(password.constData());
    // An empty password is still a key: HMAC takes it as zero bytes.
    static const unsigned char kNoKey = 0;
    // Any failure here, including no HMAC implementation being found, gives an empty result.
    if (!ctx || EVP_MAC_init(ctx, password.isEmpty() ? &kNoKey : key, size_t(password.size()), params) != 1)
        return QByteArray();
    // This is 20 bytes for SHA1 and 32 for SHA256; anything larger than the stack buffers is
    // refused below.
    const size_t hashSize = EVP_MAC_CTX_get_mac_size(ctx);
    unsigned char u[EVP_MAX_MD_SIZE];
    unsigned char t[EVP_MAX_MD_SIZE];
    if (hashSize == 0 || hashSize > sizeof(u))
        return QByteArray();
    QByteArray out;
    // Blocks are numbered from 1. For example, 32 bytes with SHA1 take two 20-byte blocks (40
    // bytes), which are then cut to 32.
    for (quint32 block = 1; out.size() < length; ++block) {
        // The block number is appended to the salt as a 32-bit big-endian integer.
        const unsigned char index[4] = {quint8(block >> 24), quint8(block >> 16), quint8(block >> 8), quint8(block)};
        size_t got = 0;
        // The first block reuses the key set above; each later HMAC starts again from it.
        if ((block > 1 && EVP_MAC_init(ctx, nullptr, 0, nullptr) != 1)
            || EVP_MAC_update(ctx, reinterpret_cast<const unsigned char*>(salt.constData()), size_t(salt.size())) != 1
            || EVP_MAC_update(ctx, index, 4) != 1 || EVP_MAC_final(ctx, u, &got, sizeof(u)) != 1)
            return QByteArray();
        // T starts as U1. With rounds == 1 it stays U1.
        memcpy(t, u, hashSize);
        // Each later round computes U = HMAC(password, previous U) and XORs it into T.
        for (int round = 1; round < rounds; ++round) {
            // The stop flag is read whenever round is a multiple of 1024. A stopped derivation
            // returns empty, just as a failure does.
            if ((round & 0x3FF) == 0 && stop && stop->load(std::memory_order_relaxed))
                return QByteArray();
            if (EVP_MAC_init(ctx, nullptr, 0, nullptr) != 1 || EVP_MAC_update(ctx, u, hashSize) != 1
                || EVP_MAC_final(ctx, u, &got, sizeof(u)) != 1)
                return QByteArray();
            for (size_t i = 0; i < hashSize; ++i)
                t[i] ^= u[i];
        }
        out.append(reinterpret_cast<const char*>(t), int(hashSize));
    }
    out.truncate(length);
    return out;
}

// The cipher is chosen by the KEK length in bytes. Any other length gives null, so keyWrap returns
// empty.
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
    // Key wrap works on 8-byte units with at least two of them. For example, a 32-byte key wraps
    // to 40 bytes, and 40 bytes unwrap to 32.
    if (!cipher || input.size() < 16 || input.size() % 8 != 0)
        return QByteArray();
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    if (!ctx)
        return QByteArray();
    // Without this flag, OpenSSL refuses to use a wrap cipher through the EVP_Cipher calls.
    EVP_CIPHER_CTX_set_flags(ctx, EVP_CIPHER_CTX_FLAG_WRAP_ALLOW);
    // Wrapping adds 8 bytes, so 16 spare bytes cover the longest output.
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
    // On unwrap, a failed integrity check makes one of the calls fail, so the caller gets an empty
    // array.
    if (!done || written <= 0)
        return QByteArray();
    out.truncate(written + last);
    return out;
}

}  // namespace

QByteArray pbkdf2Sha1(const QByteArray& password, const QByteArray& salt, int rounds, int length,
                      const std::atomic<bool>* stop)
{
    return pbkdf2(password, salt, rounds, length, "SHA1", stop);
}

QByteArray pbkdf2Sha256(const QByteArray& password, const QByteArray& salt, int rounds, int length,
                        const std::atomic<bool>* stop)
{
    return pbkdf2(password, salt, rounds, length, "SHA256", stop);
}

QByteArray aesUnwrap(const QByteArray& kek, const QByteArray& wrapped) { return keyWrap(kek, wrapped, false); }
QByteArray aesWrap(const QByteArray& kek, const QByteArray& key) { return keyWrap(kek, key, true); }

// Keeps the OpenSSL context type out of the header.
struct AesCbc::Context {
    EVP_CIPHER_CTX* ctx;
};

AesCbc::AesCbc(const QByteArray& key, bool encrypt, bool padding)
{
    // A key that is not 32 bytes leaves FContext null. Then ok() is false and update and finish
    // return false.
    if (key.size() != 32)
        return;
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    if (!ctx)
        return;
    // Every object uses the same all-zero IV.
    static const unsigned char kZeroIv[16] = {};
    if (EVP_CipherInit_ex(ctx, EVP_aes_256_cbc(), nullptr, reinterpret_cast<const unsigned char*>(key.constData()),
                          kZeroIv, encrypt ? 1 : 0)
        != 1) {
        EVP_CIPHER_CTX_free(ctx);
        return;
    }
    // With padding off, finish fails unless the total input is a multiple of 16 bytes.
    EVP_CIPHER_CTX_set_padding(ctx, padding ? 1 : 0);
    // FContext is set only after initialisation succeeded, which is what ok() reports.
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
    // CBC can emit up to one block more than it is given, because bytes held back from an earlier
    // call can complete a block. The extra 16 bytes cover that.
    out->resize(at + size + 16);
    int written = 0;
    if (EVP_CipherUpdate(FContext->ctx, reinterpret_cast<unsigned char*>(out->data() + at), &written,
                         reinterpret_cast<const unsigned char*>(data), size)
        != 1) {
        out->resize(at);
        return false;
    }
    // Only whole blocks come out. The rest is held in the context until later input or finish.
    out->resize(at + written);
    return true;
}

bool AesCbc::finish(QByteArray* out)
{
    if (!FContext)
        return false;
    const int at = out->size();
    // Final emits at most one block: the padding block when encrypting, or the last block less its
    // padding when decrypting.
    out->resize(at + 16);
    int written = 0;
    const bool done =
        EVP_CipherFinal_ex(FContext->ctx, reinterpret_cast<unsigned char*>(out->data() + at), &written) == 1;
    // On failure nothing is left appended.
    out->resize(at + (done ? written : 0));
    return done;
}

QByteArray encryptCbc(const QByteArray& key, const QByteArray& plain)
{
    AesCbc cipher(key, true);
    QByteArray out;
    // Fails, giving an empty result, when the key is not 32 bytes. An empty plain text encrypts to
    // one 16-byte padding block.
    if (!cipher.update(plain.constData(), plain.size(), &out) || !cipher.finish(&out))
        return QByteArray();
    return out;
}

bool decryptCbc(const QByteArray& key, const QByteArray& cipher, QByteArray* plain, bool padding)
{
    AesCbc aes(key, false, padding);
    // When false comes from finish, *plain still holds whatever update produced before it.
    plain->clear();
    return aes.update(cipher.constData(), cipher.size(), plain) && aes.finish(plain);
}

QByteArray randomBytes(int size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    // Fills the buffer from libcrypto's random generator.
    RAND_bytes(reinterpret_cast<unsigned char*>(bytes.data()), size);
    return bytes;
}

}  // namespace backup
