/*
 * Reads and writes the key bag's tag-length-value records, and turns a password into the class
 * keys that open each file's own key. parseKeyBag fills a KeyBag and keyBagProblem checks its
 * rounds and key lengths. passwordKey then derives the 32-byte key, and unlockClassKeys unwraps
 * the password-protected class keys with it. unwrapRecordedKey opens a file's key with the class
 * key named in its record. writeKeyBag emits records in the order parseKeyBag expects, so a
 * written bag parses back to the same salts, rounds and class keys.
 */
#include "backup/KeyBag.h"

#include "backup/BackupCrypto.h"

#include <QtEndian>

#include <climits>

namespace backup {
namespace {

// Reads the value as a big-endian unsigned number. For example, 00 00 27 10 gives 10000 and an
// empty value gives 0. Anything above INT_MAX becomes INT_MAX, which keyBagProblem's bounds then
// reject.
int toInt(const QByteArray& value)
{
    quint64 n = 0;
    for (const char c : value)
        n = (n << 8) | quint8(c);
    return n > quint64(INT_MAX) ? INT_MAX : int(n);
}

// Each record is a 4-byte tag, a 4-byte big-endian length, then the value. The tag must have
// exactly four characters.
void putRecord(QByteArray* out, const char* tag, const QByteArray& value)
{
    out->append(tag, 4);
    char length[4];
    qToBigEndian<quint32>(quint32(value.size()), length);
    out->append(length, 4);
    out->append(value);
}

QByteArray intValue(int value)
{
    char bytes[4];
    qToBigEndian<quint32>(quint32(value), bytes);
    return QByteArray(bytes, 4);
}

}  // namespace

// The bag is reset first, so on false it holds only what was read before the stop.
bool parseKeyBag(const QByteArray& data, KeyBag* bag)
{
    *bag = KeyBag();
    // Header tags are read until the second UUID. After it, tags belong to the current class key.
    bool inClasses = false;
    bool headerUuid = false;
    KeyBag::ClassKey current;
    int currentClass = -1;
    // A class is stored only once a CLAS was seen, so a class without one is dropped. A repeated
    // CLAS number replaces the earlier entry.
    auto closeClass = [&] {
        if (currentClass >= 0)
            bag->classKeys.insert(currentClass, current);
        current = KeyBag::ClassKey();
        currentClass = -1;
    };
    for (int at = 0; at < data.size();) {
        // A trailing piece shorter than a record header means the data was cut short.
        if (data.size() - at < 8)
            return false;
        const QByteArray tag = data.mid(at, 4);
        const quint32 length = qFromBigEndian<quint32>(data.constData() + at + 4);
        // The length is compared with the bytes left, so a huge length cannot push at past the
        // end.
        if (length > quint32(data.size() - at - 8))
            return false;
        const QByteArray value = data.mid(at + 8, int(length));
        at += 8 + int(length);
        // The second UUID starts the first class key; each later one starts the next.
        if (tag == "UUID") {
            if (headerUuid) {
                closeClass();
                inClasses = true;
            }
            headerUuid = true;
            continue;
        }
        // Header tags other than these four, such as VERS, TYPE, HMCK and the header's WRAP, are
        // skipped.
        if (!inClasses) {
            if (tag == "SALT")
                bag->salt = value;
            else if (tag == "ITER")
                bag->iterations = toInt(value);
            else if (tag == "DPSL")
                bag->dpSalt = value;
            else if (tag == "DPIC")
                bag->dpIterations = toInt(value);
        } else {
            if (tag == "CLAS")
                currentClass = toInt(value);
            else if (tag == "WRAP")
                current.wrap = toInt(value);
            else if (tag == "WPKY")
                current.wrappedKey = value;
        }
    }
    // The last class has no following UUID to close it.
    closeClass();
    // A bag counts as parsed only with a salt and a positive ITER, whether or not any class keys
    // were found.
    return !bag->salt.isEmpty() && bag->iterations > 0;
}

QByteArray writeKeyBag(const KeyBag& bag)
{
    QByteArray out;
    // The header comes first. Its UUID is the first one, and each class key later starts with its
    // own UUID.
    putRecord(&out, "VERS", intValue(3));
    putRecord(&out, "TYPE", intValue(1));  // a backup key bag
    putRecord(&out, "UUID", randomBytes(16));
    putRecord(&out, "HMCK", randomBytes(40));
    putRecord(&out, "WRAP", intValue(0));
    putRecord(&out, "SALT", bag.salt);
    putRecord(&out, "ITER", intValue(bag.iterations));
    if (!bag.dpSalt.isEmpty()) {
        putRecord(&out, "DPWT", intValue(1));
        putRecord(&out, "DPIC", intValue(bag.dpIterations));
        putRecord(&out, "DPSL", bag.dpSalt);
    }
    // QMap gives the classes in ascending CLAS order.
    for (auto it = bag.classKeys.cbegin(); it != bag.classKeys.cend(); ++it) {
        putRecord(&out, "UUID", randomBytes(16));
        putRecord(&out, "CLAS", intValue(it.key()));
        putRecord(&out, "WRAP", intValue(it.value().wrap));
        putRecord(&out, "KTYP", intValue(0));
        putRecord(&out, "WPKY", it.value().wrappedKey);
    }
    return out;
}

QString keyBagProblem(const KeyBag& bag)
{
    // DPIC is checked only where DPSL is present, because passwordKey uses the SHA256 step only
    // then.
    if (!bag.dpSalt.isEmpty() && (bag.dpIterations < 1 || bag.dpIterations > kMaxFirstStepRounds))
        return QStringLiteral("BackupKeyBag 的迭代次数不合理（DPIC %1）").arg(bag.dpIterations);
    if (bag.iterations < 1 || bag.iterations > kMaxSecondStepRounds)
        return QStringLiteral("BackupKeyBag 的迭代次数不合理（ITER %1）").arg(bag.iterations);
    int usable = 0;
    for (auto it = bag.classKeys.cbegin(); it != bag.classKeys.cend(); ++it) {
        // Keys without WRAP bit 2 are neither checked nor counted.
        if (!(it.value().wrap & 2))
            continue;
        // A class key is a 32-byte key wrapped into 40 bytes.
        if (it.value().wrappedKey.size() != 40)
            return QStringLiteral("BackupKeyBag 的类密钥 %1 长度不对").arg(it.key());
        ++usable;
    }
    if (usable == 0)
        return QStringLiteral("BackupKeyBag 里没有由密码保护的类密钥");
    return QString();
}

QByteArray passwordKey(const KeyBag& bag, const QByteArray& password, const std::atomic<bool>* stop)
{
    // Without DPSL, the password itself feeds the SHA1 step.
    QByteArray secret = password;
    if (!bag.dpSalt.isEmpty())
        secret = pbkdf2Sha256(password, bag.dpSalt, bag.dpIterations, 32, stop);
    // An empty first step from a non-empty password means it failed or was stopped, so no key is
    // returned.
    if (secret.isEmpty() && !password.isEmpty())
        return QByteArray();
    return pbkdf2Sha1(secret, bag.salt, bag.iterations, 32, stop);
}

bool unlockClassKeys(const KeyBag& bag, const QByteArray& key, QMap<int, QByteArray>* classKeys)
{
    classKeys->clear();
    for (auto it = bag.classKeys.cbegin(); it != bag.classKeys.cend(); ++it) {
        // Keys not wrapped with the password key (WRAP bit 2 clear) cannot be opened here.
        if (!(it.value().wrap & 2))
            continue;
        // The first failure returns false. Keys unwrapped before it stay in *classKeys.
        const QByteArray unwrapped = aesUnwrap(key, it.value().wrappedKey);
        if (unwrapped.isEmpty())
            return false;
        classKeys->insert(it.key(), unwrapped);
    }
    // False also when no class key had WRAP bit 2.
    return !classKeys->isEmpty();
}

QByteArray unwrapRecordedKey(const QMap<int, QByteArray>& classKeys, const QByteArray& recorded)
{
    // The record needs 4 bytes of class plus at least 24 bytes, the smallest wrapped key, which
    // wraps a 16-byte key.
    if (recorded.size() < 4 + 24)
        return QByteArray();
    // The class is little-endian here, unlike the big-endian records of the key bag.
    const int protection = int(qFromLittleEndian<quint32>(recorded.constData()));
    const auto it = classKeys.constFind(protection);
    if (it == classKeys.cend())
        return QByteArray();
    // The rest of the record, normally 40 bytes, unwraps to a 32-byte file key for AesCbc.
    return aesUnwrap(it.value(), recorded.mid(4));
}

}  // namespace backup
