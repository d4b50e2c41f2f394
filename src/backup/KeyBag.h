#pragma once
// The backup key bag (Manifest.plist "BackupKeyBag"): tag-length-value records, a header
// with the password key's salts and rounds, then one wrapped key per protection class.
#include <QByteArray>
#include <QMap>
#include <QString>

#include <atomic>

#include <functional>

namespace backup {

struct KeyBag {
    QByteArray salt;       // SALT: PBKDF2-HMAC-SHA1 salt
    int iterations = 0;    // ITER
    QByteArray dpSalt;     // DPSL: PBKDF2-HMAC-SHA256 salt (iOS 10.2 on); empty when absent
    int dpIterations = 0;  // DPIC
    struct ClassKey {
        int wrap = 0;           // WRAP: 2 = wrapped with the password key
        QByteArray wrappedKey;  // WPKY
    };
    QMap<int, ClassKey> classKeys;  // by CLAS
};

// Parses the records; false when they are cut short or the header lacks SALT/ITER.
bool parseKeyBag(const QByteArray& data, KeyBag* bag);

// The records of `bag` (with a fresh header UUID), as parseKeyBag reads them.
QByteArray writeKeyBag(const KeyBag& bag);

// The most rounds a bag may ask for in each step (Apple's own backups use exactly these);
// more would keep the program busy for many minutes.
constexpr int kMaxFirstStepRounds = 10000000;  // DPIC
constexpr int kMaxSecondStepRounds = 10000;    // ITER

// What makes a parsed bag unusable before any key is derived (rounds out of bounds, class
// keys missing or not of a wrapped key's length); empty when it can be used.
QString keyBagProblem(const KeyBag& bag);

// The password key: PBKDF2-HMAC-SHA256 over DPSL/DPIC where the bag has DPSL, then
// PBKDF2-HMAC-SHA1 over SALT/ITER; 32 bytes. Empty when *stop turned true meanwhile.
QByteArray passwordKey(const KeyBag& bag, const QByteArray& password, const std::atomic<bool>* stop = nullptr);

// The class keys unwrapped with `key`; false when any of them fails its integrity check
// (a wrong password).
bool unlockClassKeys(const KeyBag& bag, const QByteArray& key, QMap<int, QByteArray>* classKeys);

// A wrapped key as a manifest records it: 4-byte little-endian protection class, then the
// RFC 3394 wrapped key. Unwrapped with the class key; empty when that fails.
QByteArray unwrapRecordedKey(const QMap<int, QByteArray>& classKeys, const QByteArray& recorded);

}  // namespace backup
