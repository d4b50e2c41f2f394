// The key steps of encrypted backups against published test vectors, so that the fixture
// writer and the reader cannot agree on a mistake.
#include "backup/BackupCrypto.h"
#include "backup/KeyBag.h"

#include <gtest/gtest.h>

namespace {

QByteArray hex(const char* text) { return QByteArray::fromHex(QByteArray(text)); }

struct PbkdfVector {
    QByteArray password;
    QByteArray salt;
    int rounds;
    const char* expected;
};

// RFC 6070.
TEST(BackupCrypto, Pbkdf2Sha1MatchesRfc6070)
{
    const PbkdfVector vectors[] = {
        {"password", "salt", 1, "0c60c80f961f0e71f3a9b524af6012062fe037a6"},
        {"password", "salt", 2, "ea6c014dc72d6f8ccd1ed92ace1d41f0d8de8957"},
        {"password", "salt", 4096, "4b007901b765489abead49d926f721d065a429c1"},
        {"passwordPASSWORDpassword", "saltSALTsaltSALTsaltSALTsaltSALTsalt", 4096,
         "3d2eec4fe41c849b80c8d83662c0e44a8b291a964cf2f07038"},
        {QByteArray("pass\0word", 9), QByteArray("sa\0lt", 5), 4096, "56fa6aa75548099dcc37d7f03425e0c3"},
    };
    for (const PbkdfVector& v : vectors) {
        const QByteArray expected = hex(v.expected);
        EXPECT_EQ(backup::pbkdf2Sha1(v.password, v.salt, v.rounds, expected.size()).toHex(), expected.toHex())
            << v.password.constData() << " " << v.rounds;
    }
}

// The published PBKDF2-HMAC-SHA256 values for "password"/"salt".
TEST(BackupCrypto, Pbkdf2Sha256MatchesPublishedValues)
{
    EXPECT_EQ(backup::pbkdf2Sha256("password", "salt", 1, 32).toHex(),
              QByteArray("120fb6cffcf8b32c43e7225256c4f837a86548c92ccc35480805987cb70be17b"));
    EXPECT_EQ(backup::pbkdf2Sha256("password", "salt", 2, 32).toHex(),
              QByteArray("ae4d0c95af6b46d32d0adff928f06dd02a303f8ef3c251dfd6e2d85a95474c43"));
}

// RFC 3394 section 4: wrap gives the published text, unwrap gives the key back, and a
// changed byte fails the integrity check (as a wrong password does).
TEST(BackupCrypto, KeyWrapMatchesRfc3394)
{
    struct WrapVector {
        const char* kek;
        const char* key;
        const char* wrapped;
    };
    const WrapVector vectors[] = {
        {"000102030405060708090A0B0C0D0E0F", "00112233445566778899AABBCCDDEEFF",
         "1FA68B0A8112B447AEF34BD8FB5A7B829D3E862371D2CFE5"},
        {"000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1F", "00112233445566778899AABBCCDDEEFF",
         "64E8C3F9CE0F5BA263E9777905818A2A93C8191E7D6E8AE7"},
        {"000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1F",
         "00112233445566778899AABBCCDDEEFF000102030405060708090A0B0C0D0E0F",
         "28C9F404C4B810F4CBCCB35CFB87F8263F5786E2D80ED326CBC7F0E71A99F43BFB988B9B7A02DD21"},
    };
    for (const WrapVector& v : vectors) {
        EXPECT_EQ(backup::aesWrap(hex(v.kek), hex(v.key)).toHex(), hex(v.wrapped).toHex());
        EXPECT_EQ(backup::aesUnwrap(hex(v.kek), hex(v.wrapped)).toHex(), hex(v.key).toHex());
        QByteArray damaged = hex(v.wrapped);
        damaged[5] = char(damaged[5] ^ 1);
        EXPECT_TRUE(backup::aesUnwrap(hex(v.kek), damaged).isEmpty());
    }
}

// A key bag cut inside a record is refused instead of being read past its end.
TEST(BackupCrypto, KeyBagCutShortIsRefused)
{
    backup::KeyBag bag;
    bag.salt = QByteArray(20, 's');
    bag.iterations = 10;
    bag.classKeys.insert(3, {2, QByteArray(40, 'k')});
    const QByteArray written = backup::writeKeyBag(bag);
    backup::KeyBag read;
    ASSERT_TRUE(backup::parseKeyBag(written, &read));
    EXPECT_EQ(read.classKeys.value(3).wrappedKey, QByteArray(40, 'k'));
    EXPECT_TRUE(read.dpSalt.isEmpty());
    EXPECT_FALSE(backup::parseKeyBag(written.left(written.size() - 3), &read));
}

// AES-256-CBC with a zero IV and PKCS#7: NIST SP 800-38A F.2.5's first block (its IV is
// not zero, so the IV is folded into the plain text here).
TEST(BackupCrypto, CbcMatchesNistVector)
{
    const QByteArray key = hex("603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4");
    const QByteArray iv = hex("000102030405060708090a0b0c0d0e0f");
    QByteArray plain = hex("6bc1bee22e409f96e93d7e117393172a");
    for (int i = 0; i < 16; ++i)
        plain[i] = char(plain[i] ^ iv[i]);
    const QByteArray cipher = backup::encryptCbc(key, plain);
    ASSERT_EQ(cipher.size(), 32);  // one block of padding
    EXPECT_EQ(cipher.left(16).toHex(), QByteArray("f58c4c04d6e5f1ba779eabfb5f7bfbd6"));
    QByteArray back;
    ASSERT_TRUE(backup::decryptCbc(key, cipher, &back));
    EXPECT_EQ(back, plain);
    EXPECT_FALSE(backup::decryptCbc(key, cipher.left(16), &back));
}

}  // namespace
