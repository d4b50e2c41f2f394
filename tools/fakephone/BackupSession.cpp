// com.apple.mobilebackup2 as a phone speaks it: DeviceLink messages (binary property lists
// with a 4-byte big-endian length), the phone driving the exchange after the host's Backup
// request, and raw file streams for downloads and uploads. The phone backs up its own
// image; the Manifest.db records and key bags come from the fixture writer's shared code.
#include "Sessions.h"

#include "PhoneImage.h"
#include "Wire.h"

#include "backup/BackupCrypto.h"
#include "backup/KeyBag.h"
#include "backup/Manifest.h"
#include "fixtures/BackupRecords.h"

#include <QByteArray>
#include <QDateTime>
#include <QFile>
#include <QMap>
#include <QSet>
#include <QTemporaryDir>
#include <QUuid>

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <chrono>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace fakephone {
namespace {

// Codes of the file streams.
constexpr char kCodeSuccess = 0x00;
constexpr char kCodeErrorLocal = 0x06;
// Code of the closing block when the phone could not read a file: uploadOne sends it with a short
// text body in place of kCodeSuccess.
constexpr char kCodeErrorRemote = 0x0B;
// Code of every block that carries file bytes, in both directions; download writes only the bodies
// of these blocks to its output file.
constexpr char kCodeFileData = 0x0C;

// One plain data block is then at most 32773 bytes on the wire: 4 length bytes, 1 code byte and
// the data.
constexpr size_t kBlock = 32768;                // bytes of file data in one block
constexpr size_t kBatchFiles = 500;             // files in one upload message at most
// 32ULL << 20 is 33554432 bytes. The check runs before each file is added, so a batch can pass it
// by one file: with 20 MiB files a batch takes two, 40 MiB in all.
constexpr uint64_t kBatchBytes = 32ULL << 20;   // bytes in one upload message at most
constexpr size_t kMoveBatch = 5000;             // entries of one move or remove message
// 1ULL << 30 bytes; download gives up on the conversation as soon as the data received for the
// wanted file passes this total.
constexpr uint64_t kMaxDownload = 1ULL << 30;   // a file the computer sends back, at most
constexpr uint32_t kMaxName = 4096;
// Each sent file's key is wrapped under the class key with this number through
// fixtures::recordedKey, and the Manifest.db key under kManifestClass.
constexpr int kFileClass = 3;      // protection class of the files
constexpr int kManifestClass = 4;  // protection class of ManifestKey
const char* const kEmpty = "___EmptyParameterString___";

// ProcessMessage error codes the phone ends a backup with.
constexpr uint64_t kErrorGeneric = 1;
// Sent by strike when a failure switch stops the backup and the disconnect switch has not been
// reached.
constexpr uint64_t kErrorMidBackup = 102;
// Sent whenever the computer's status to an upload batch or to the moves into place is nonzero.
constexpr uint64_t kErrorHostFiles = 104;
constexpr uint64_t kErrorNoSpace = 105;
constexpr uint64_t kErrorChangePassword = 207;

// What the phone remembers of each file it sent, per phone: a file rewritten within the
// same second keeps its size and seconds but not its change time.
struct Stamp {
    int64_t mtimeNs = 0;
    int64_t ctimeNs = 0;
    int64_t size = 0;
    uint64_t inode = 0;
};
// Guards g_stamps, which the sessions of every phone share: backup copies its phone's map under
// the lock at the start and replaces it under the lock after a successful end.
std::mutex g_stampsLock;
// Keyed by phone index, then by fileID, and kept for the life of the process; a phone's first
// backup after the process starts has no stamps, so the manifest comparison alone decides.
std::map<int, std::map<QString, Stamp>> g_stamps;

// The size comes from the record, not from the file, so it matches the size written into the
// manifest.
Stamp stampOf(const ImageItem& item)
{
    return {item.mtimeNs, item.ctimeNs, item.record.file.size, item.inode};
}

// All four fields must match. Example: a file rewritten in the same second with the same length
// keeps the manifest's modified time and size, but its ctimeNs differs, so this is false and the
// file is sent again.
bool sameStamp(const Stamp& a, const Stamp& b)
{
    return a.mtimeNs == b.mtimeNs && a.ctimeNs == b.ctimeNs && a.size == b.size && a.inode == b.inode;
}

using fixtures::binaryPlist;

plist_t dateNode(int64_t unixSeconds) { return fixtures::plistDate(unixSeconds); }

// Empty bytes, as readWhole gives for a missing file, are not parsed and give a Plist holding no
// node, which readPrevious tests with !manifestPlist.
Plist readPlistBytes(const QByteArray& bytes)
{
    plist_t node = nullptr;
    if (!bytes.isEmpty())
        plist_from_memory(bytes.constData(), uint32_t(bytes.size()), &node);
    return Plist(node);
}

// Gives an empty array when the dictionary is null, the key is missing or its value is not data;
// the buffer libplist hands out is copied into the QByteArray and then freed.
QByteArray dictData(plist_t dict, const char* key)
{
    plist_t node = dict ? plist_dict_get_item(dict, key) : nullptr;
    if (!node || plist_get_node_type(node) != PLIST_DATA)
        return QByteArray();
    char* bytes = nullptr;
    uint64_t length = 0;
    plist_get_data_val(node, &bytes, &length);
    const QByteArray out(bytes, int(length));
    free(bytes);
    return out;
}

// A missing key, a null dictionary or a value of another type all read as false, so an absent
// Options dictionary means no ForceFullBackup.
bool dictBool(plist_t dict, const char* key)
{
    plist_t node = dict ? plist_dict_get_item(dict, key) : nullptr;
    uint8_t value = 0;
    if (node && plist_get_node_type(node) == PLIST_BOOLEAN)
        plist_get_bool_val(node, &value);
    return value != 0;
}

// A file that cannot be opened and an empty file both give an empty array.
QByteArray readWhole(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Where a record's bytes are kept in the backup folder, relative to it.
std::string storedName(const std::string& udid, const QString& fileID)
{
    // For udid "U" and fileID "ab12cd" this gives "U/ab/ab12cd": the first two characters of the
    // fileID name the subfolder, the same names the Snapshot uploads are moved to at the end of
    // backup.
    return udid + "/" + fileID.left(2).toStdString() + "/" + fileID.toStdString();
}

// Encrypted bytes of `size` plain bytes (AES-CBC with PKCS#7 padding).
uint64_t cipherSize(uint64_t size) { return (size / 16 + 1) * 16; }

// One file to upload: from the phone image or from bytes made here; encrypted with `key`
// when it is set.
struct Upload {
    std::string deviceName;
    std::string hostPath;
    QString source;
    QByteArray bytes;
    bool fromBytes = false;
    // The file's own 32 random bytes when encrypting; empty sends the bytes as they are, which is
    // how the already encrypted Manifest.db goes out.
    QByteArray key;
    uint64_t plainSize = 0;
    bool counted = true;  // a file of the phone (the failure switches count these)
    QString fileID;       // its record

    // Examples: 0 plain bytes give 16, 16 give 32, 17 give 32, since PKCS#7 always adds 1 to 16
    // bytes. uploadBatch announces the sum of these for the batch.
    uint64_t wireSize() const { return key.isEmpty() ? plainSize : cipherSize(plainSize); }
};

// The previous backup on the computer, when it can be built on.
struct Previous {
    // Set only when readPrevious gets through every step; otherwise the backup is full and, when
    // encrypting, keyBag and classKeys are replaced by fresh ones.
    bool usable = false;
    QByteArray keyBag;  // Manifest.plist BackupKeyBag as it was
    QMap<int, QByteArray> classKeys;
    // Read from the decrypted database, keyed by fileID; a later record with the same fileID
    // replaces an earlier one.
    QMap<QString, backup::BackupFile> files;  // by fileID
};

// One instance per connection: run answers the host's requests in turn, and a Backup request makes
// the phone drive the exchange, sending DeviceLink requests and reading the host's status
// responses.
class BackupSession {
public:
    // The password is copied from the hub's options; an empty one makes every backup of this
    // session unencrypted.
    BackupSession(Hub& hub, Connection& conn, const Phone& phone)
        : hub_(hub),
          conn_(conn),
          phone_(phone),
          options_(hub.options()),
          password_(QByteArray::fromStdString(hub.options().backupPassword))
    {}

    // TLS and the DeviceLink version exchange come first; then each ProcessMessage request is
    // answered in order until the host disconnects, sends anything else or a handler reports a
    // broken conversation.
    void run()
    {
        if (!startServiceTls(hub_, conn_) || !handshake())
            return;
        for (;;) {
            Plist message;
            if (!receive(&message))
                return;
            const std::string name = itemString(message.get(), 0);
            if (name != "DLMessageProcessMessage")
                return;  // DLMessageDisconnect, or not a backup host
            plist_t request = plist_array_get_item(message.get(), 1);
            const std::string what = dictString(request, "MessageName");
            bool alive = true;
            if (what == "Hello")
                alive = hello(request);
            else if (what == "Backup")
                alive = backup(request);
            else if (what == "ChangePassword")
                // Only the phone's owner turns encryption on or off, on the phone itself.
                alive = finish(kErrorChangePassword, "The backup password cannot be changed from the computer");
            else
                alive = finish(kErrorGeneric, "Not supported: " + what);
            // finish returns true once its answer is sent, so an error answer leaves the session
            // waiting for the next request; only a failed exchange or strike's hang-up ends it.
            if (!alive)
                return;
        }
    }

private:
    // ---- messages

    static std::string itemString(plist_t array, uint32_t index)
    {
        if (!array || plist_get_node_type(array) != PLIST_ARRAY || plist_array_get_size(array) <= index)
            return std::string();
        plist_t node = plist_array_get_item(array, index);
        if (plist_get_node_type(node) != PLIST_STRING)
            return std::string();
        char* text = nullptr;
        plist_get_string_val(node, &text);
        std::string out = text ? text : "";
        free(text);
        return out;
    }

    // The Plist takes ownership, so callers pass a fresh array and must not free it; it is freed
    // whether or not the send succeeds.
    bool send(plist_t array)
    {
        Plist owned(array);
        return sendServicePlist(conn_, owned.get(), true);
    }

    // A DeviceLink message: an array whose first item is a "DL…" string.
    bool receive(Plist* message)
    {
        if (!receiveServicePlist(conn_, message, 1u << 26))
            return false;
        // A message whose first item does not start with "DL" counts as a failure, like a broken
        // read.
        return itemString(message->get(), 0).rfind("DL", 0) == 0;
    }

    static plist_t array(std::initializer_list<plist_t> items)
    {
        plist_t out = plist_new_array();
        for (plist_t item : items)
            plist_array_append_item(out, item);
        return out;
    }

    // The host's DLMessageStatusResponse: its code (negative ones as unsigned) and data.
    bool receiveStatus(uint64_t* code, Plist* data = nullptr)
    {
        Plist message;
        if (!receive(&message) || itemString(message.get(), 0) != "DLMessageStatusResponse")
            return false;
        // The code must be item 1 and an unsigned integer; the extra data is copied from item 3 so
        // it outlives the message, and a missing item 3 leaves it empty.
        plist_t codeNode = plist_array_get_item(message.get(), 1);
        *code = 0;
        if (!codeNode || plist_get_node_type(codeNode) != PLIST_UINT)
            return false;
        plist_get_uint_val(codeNode, code);
        if (data) {
            plist_t node = plist_array_get_item(message.get(), 3);
            data->reset(node ? plist_copy(node) : nullptr);
        }
        return true;
    }

    // Ends the request: DLMessageProcessMessage with the error code (0: success).
    bool finish(uint64_t code, const std::string& description)
    {
        plist_t dict = plist_new_dict();
        plist_dict_set_item(dict, "MessageName", plist_new_string("Response"));
        plist_dict_set_item(dict, "ErrorCode", plist_new_uint(code));
        // ErrorDescription goes only with a nonzero code; code 0 sends just MessageName and
        // ErrorCode.
        if (code != 0)
            plist_dict_set_item(dict, "ErrorDescription", plist_new_string(description.c_str()));
        return send(array({plist_new_string("DLMessageProcessMessage"), dict}));
    }

    // The phone offers 300 and 0 and must get DLVersionsOk back before it says
    // DLMessageDeviceReady; any other reply ends the session before a request is read.
    bool handshake()
    {
        if (!send(array({plist_new_string("DLMessageVersionExchange"), plist_new_uint(300), plist_new_uint(0)})))
            return false;
        Plist reply;
        if (!receive(&reply) || itemString(reply.get(), 0) != "DLMessageVersionExchange"
            || itemString(reply.get(), 1) != "DLVersionsOk")
            return false;
        return send(array({plist_new_string("DLMessageDeviceReady")}));
    }

    bool hello(plist_t request)
    {
        // The phone speaks versions 2.0 and 2.1 and takes the highest the host offers.
        double chosen = 0;
        plist_t versions = plist_dict_get_item(request, "SupportedProtocolVersions");
        for (uint32_t i = 0; versions && plist_get_node_type(versions) == PLIST_ARRAY && i < plist_array_get_size(versions);
             ++i) {
            plist_t node = plist_array_get_item(versions, i);
            double v = 0;
            if (plist_get_node_type(node) == PLIST_REAL)
                plist_get_real_val(node, &v);
            // Example: offers 2.0, 2.1 and 3.0 give 2.1; an offer of only 1.0 leaves chosen at 0,
            // so the answer carries ErrorCode 1 and no ProtocolVersion. Items that are not reals
            // read as 0 and are skipped.
            if ((v == 2.0 || v == 2.1) && v > chosen)
                chosen = v;
        }
        plist_t dict = plist_new_dict();
        plist_dict_set_item(dict, "MessageName", plist_new_string("Response"));
        plist_dict_set_item(dict, "ErrorCode", plist_new_uint(chosen > 0 ? 0 : 1));
        if (chosen > 0)
            plist_dict_set_item(dict, "ProtocolVersion", plist_new_real(chosen));
        return send(array({plist_new_string("DLMessageProcessMessage"), dict}));
    }

    // ---- raw streams

    bool writeRaw(const void* data, size_t n)
    {
        // Held for the whole write, so bytes of different writers holding this lock do not
        // interleave on the connection.
        std::lock_guard<std::mutex> guard(conn_.writeLock);
        return connWriteAll(conn_, data, n);
    }

    // Example: "ab" goes out as 00 00 00 02 'a' 'b', in one write.
    bool writeName(const std::string& name)
    {
        std::string out(4, '\0');
        putBE32(&out[0], uint32_t(name.size()));
        out += name;
        return writeRaw(out.data(), out.size());
    }

    static void putBE32(char* at, uint32_t v)
    {
        at[0] = char(v >> 24);
        at[1] = char(v >> 16);
        at[2] = char(v >> 8);
        at[3] = char(v);
    }

    static uint32_t getBE32(const unsigned char* at)
    {
        return (uint32_t(at[0]) << 24) | (uint32_t(at[1]) << 16) | (uint32_t(at[2]) << 8) | at[3];
    }

    // One block: BE32 (n + 1), the code, n bytes. Counted against --detach-after: a phone
    // that reaches it goes away in the middle of the block.
    bool writeBlock(char code, const char* data, size_t n)
    {
        // block_ is a member reused by every call; example: code 0x0C with 3 bytes gives length 4
        // and 8 bytes in all.
        block_.resize(5 + n);
        putBE32(&block_[0], uint32_t(n + 1));
        block_[4] = code;
        if (n > 0)
            memcpy(&block_[5], data, n);
        const uint64_t allowed = hub_.allowRead(phone_.index, block_.size());
        // When allowRead answers less than the block's size, only that many bytes go out, they are
        // noted, the phone is detached and the upload stops. Example: a 32773-byte block with 100
        // allowed sends those 100 bytes.
        if (allowed < block_.size()) {
            if (allowed > 0)
                writeRaw(block_.data(), size_t(allowed));
            hub_.noteRead(phone_.index, allowed);
            hub_.detach(phone_.index);
            return false;
        }
        if (!writeRaw(block_.data(), block_.size()))
            return false;
        hub_.noteRead(phone_.index, block_.size());
        return true;
    }

    bool readRaw(void* data, size_t n) { return connReadExact(conn_, data, n); }

    // ---- downloads (files the computer holds)

    // Asks the computer for `path`; 1 when it came whole (in `into`), 0 when the computer
    // has no such file, -1 when the conversation broke.
    int download(const std::string& path, const QString& into, double progress)
    {
        // The request names one file; the host answers with any number of named files, each a
        // series of blocks, then a zero name length, then a status response.
        plist_t list = plist_new_array();
        plist_array_append_item(list, plist_new_string(path.c_str()));
        if (!send(array({plist_new_string("DLMessageDownloadFiles"), list, plist_new_dict(), plist_new_real(progress)})))
            return -1;
        QFile out(into);
        bool complete = false;
        for (;;) {
            unsigned char prefix[4];
            if (!readRaw(prefix, 4))
                return -1;
            const uint32_t nameLength = getBE32(prefix);
            if (nameLength == 0)
                break;
            if (nameLength > kMaxName)
                return -1;
            std::string name(nameLength, '\0');
            if (!readRaw(&name[0], nameLength))
                return -1;
            // Only the first complete copy of the requested name is written; other names are read
            // and dropped. When the output file cannot be opened the bytes are dropped too and the
            // result is 0.
            const bool wanted = name == path && !complete && out.open(QIODevice::WriteOnly | QIODevice::Truncate);
            uint64_t total = 0;
            for (;;) {
                unsigned char head[5];
                if (!readRaw(head, 5))
                    return -1;
                // The length counts the code byte, so 0 is rejected and 1 means a bare code with
                // no body.
                const uint32_t length = getBE32(head);
                if (length == 0)
                    return -1;
                const char code = char(head[4]);
                if (length > 1 + (64u << 20))
                    return -1;
                std::string body(length - 1, '\0');
                if (length > 1 && !readRaw(&body[0], length - 1))
                    return -1;
                if (code == kCodeFileData) {
                    total += body.size();
                    // Example: two 600 MiB data blocks of the wanted file pass 1 GiB on the second
                    // and end the download with -1.
                    if (wanted && (total > kMaxDownload || out.write(body.data(), qint64(body.size())) != qint64(body.size())))
                        return -1;
                    continue;
                }
                // Any other code ends the file; only kCodeSuccess for the wanted name marks it
                // complete, and an error text leaves the result 0, as for a missing file.
                complete = wanted && code == kCodeSuccess;
                break;  // success, or an error text: the file is done
            }
            out.close();
        }
        // The status code is read but not used; only a complete copy decides the result.
        uint64_t code = 0;
        if (!receiveStatus(&code))
            return -1;
        return complete ? 1 : 0;
    }

    // Reads the previous backup (Status.plist, Manifest.plist, Manifest.db, in that order);
    // false only when the conversation broke.
    bool readPrevious(const QString& temp, Previous* previous)
    {
        const QString status = temp + "/Status.plist";
        const QString manifest = temp + "/Manifest.plist";
        const QString db = temp + "/Manifest.db";
        // Every missing or unusable piece returns true with previous->usable still false, which
        // makes the backup full; only a download answering -1 returns false.
        int got = download(udid() + "/Status.plist", status, 0);
        if (got < 0)
            return false;
        if (got == 0)
            return true;
        const Plist statusPlist = readPlistBytes(readWhole(status));
        // A Status.plist still at "new", as statusPlist writes at the start of every backup, marks
        // an unfinished backup, which is never built on.
        if (dictString(statusPlist.get(), "SnapshotState") != "finished")
            return true;
        // A download answering 0 (no file) gives true and -1 gives false.
        if ((got = download(udid() + "/Manifest.plist", manifest, 0)) <= 0)
            return got == 0;
        const Plist manifestPlist = readPlistBytes(readWhole(manifest));
        // A previous backup with another encryption state than this session's is not built on.
        if (!manifestPlist || dictBool(manifestPlist.get(), "IsEncrypted") != encrypting())
            return true;
        if ((got = download(udid() + "/Manifest.db", db, 0)) <= 0)
            return got == 0;
        if (encrypting()) {
            // The previous key bag must open with this phone's password: files kept from
            // it stay readable under the same class keys.
            backup::KeyBag bag;
            previous->keyBag = dictData(manifestPlist.get(), "BackupKeyBag");
            if (!backup::parseKeyBag(previous->keyBag, &bag) || !backup::keyBagProblem(bag).isEmpty()
                || !backup::unlockClassKeys(bag, backup::passwordKey(bag, password_), &previous->classKeys))
                return true;
            const QByteArray key =
                backup::unwrapRecordedKey(previous->classKeys, dictData(manifestPlist.get(), "ManifestKey"));
            QByteArray plain;
            if (key.isEmpty() || !backup::decryptCbc(key, readWhole(db), &plain))
                return true;
            // The decrypted database overwrites the downloaded file so readManifestDb reads plain
            // SQLite.
            QFile out(db);
            if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(plain) != plain.size())
                return true;
        }
        QVector<backup::BackupFile> files;
        QString error;
        if (!backup::readManifestDb(db, false, QStringList(), &files, &error))
            return true;
        for (const backup::BackupFile& file : files)
            previous->files.insert(file.fileID, file);
        previous->usable = true;
        return true;
    }

    // ---- uploads (files the phone sends)

    // Sends one file of an upload batch; false when the conversation broke.
    bool uploadOne(const Upload& upload)
    {
        // Each file starts with two length-prefixed names, the device path and then the host path,
        // followed by its blocks.
        if (!writeName(upload.deviceName) || !writeName(upload.hostPath))
            return false;
        std::unique_ptr<backup::AesCbc> cipher;
        if (!upload.key.isEmpty())
            cipher.reset(new backup::AesCbc(upload.key, true));
        QByteArray out;
        // With a cipher, each piece is encrypted as it passes, and a call whose output is empty
        // sends no block.
        auto put = [&](const char* data, size_t n) -> bool {
            if (!cipher)
                return n == 0 || writeBlock(kCodeFileData, data, n);
            out.clear();
            if (n > 0 && !cipher->update(data, int(n), &out))
                return false;
            return out.isEmpty() || writeBlock(kCodeFileData, out.constData(), size_t(out.size()));
        };
        bool readable = true;
        if (upload.fromBytes) {
            // Made bytes go out in 32768-byte pieces; an empty array sends no data block, only the
            // closing ones.
            for (int at = 0; at < upload.bytes.size(); at += int(kBlock))
                if (!put(upload.bytes.constData() + at, std::min<size_t>(kBlock, size_t(upload.bytes.size() - at))))
                    return false;
        } else {
            // O_NOFOLLOW makes opening a symbolic link fail, so such an item counts as unreadable
            // instead of being read through the link.
            const int fd = open(QFile::encodeName(upload.source).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
            readable = fd >= 0;
            std::vector<char> buffer(kBlock);
            while (readable) {
                const ssize_t got = read(fd, buffer.data(), buffer.size());
                // EINTR is retried, 0 ends the file, and any other error marks it unreadable after
                // whatever was already sent.
                if (got < 0 && errno == EINTR)
                    continue;
                if (got < 0)
                    readable = false;
                if (got <= 0)
                    break;
                if (!put(buffer.data(), size_t(got))) {
                    close(fd);
                    return false;
                }
            }
            if (fd >= 0)
                close(fd);
        }
        if (!readable) {
            // The file could not be read on the phone: the computer must not keep it, and
            // the manifest leaves it out (the next backup tries again).
            unreadable_.insert(upload.fileID);
            const std::string text = "The file could not be read";
            return writeBlock(kCodeErrorRemote, text.data(), text.size());
        }
        // The cipher's final output, with the padding, goes out before the success block, so the
        // data blocks add up to cipherSize of the plain size.
        if (cipher) {
            out.clear();
            if (!cipher->finish(&out) || !writeBlock(kCodeFileData, out.constData(), size_t(out.size())))
                return false;
        }
        // The success block has length 1 and no body: 00 00 00 01 00.
        return writeBlock(kCodeSuccess, nullptr, 0);
    }

    // One DLMessageUploadFiles exchange; *code is the computer's answer.
    bool uploadBatch(const std::vector<Upload>& batch, double progress, uint64_t* code)
    {
        // The total announced is the sum of wireSize over the batch; each hostPath is sent as a
        // key with an empty dictionary before the streams start.
        uint64_t total = 0;
        plist_t files = plist_new_dict();
        for (const Upload& upload : batch) {
            total += upload.wireSize();
            plist_dict_set_item(files, upload.hostPath.c_str(), plist_new_dict());
        }
        if (!send(array({plist_new_string("DLMessageUploadFiles"), files, plist_new_real(progress),
                         plist_new_uint(total)})))
            return false;
        for (const Upload& upload : batch) {
            if (!uploadOne(upload))
                return false;
            // Only phone files advance filesSent_ and wait options_.backupPaceMs milliseconds;
            // Status.plist, the manifests and the hostile uploads do neither.
            if (upload.counted) {
                ++filesSent_;
                if (options_.backupPaceMs > 0)
                    std::this_thread::sleep_for(std::chrono::milliseconds(options_.backupPaceMs));
            }
        }
        // A zero name length ends the batch's stream, the same terminator download reads; the host
        // then answers once for the whole batch.
        const uint32_t zero = 0;
        return writeRaw(&zero, 4) && receiveStatus(code);
    }

    bool simpleRequest(plist_t message, uint64_t* code, Plist* data = nullptr)
    {
        return send(message) && receiveStatus(code, data);
    }

    bool moveItems(const std::vector<std::pair<std::string, std::string>>& moves, uint64_t* code)
    {
        *code = 0;
        // Example: 12000 moves go out as 5000, 5000 and 2000 entries. A nonzero code stops before
        // the next batch and stays in *code; the return value only tells whether the conversation
        // held.
        for (size_t at = 0; at < moves.size() && *code == 0; at += kMoveBatch) {
            plist_t dict = plist_new_dict();
            for (size_t i = at; i < std::min(moves.size(), at + kMoveBatch); ++i)
                plist_dict_set_item(dict, moves[i].first.c_str(), plist_new_string(moves[i].second.c_str()));
            if (!simpleRequest(array({plist_new_string("DLMessageMoveItems"), dict, plist_new_dict(), plist_new_real(100)}),
                               code))
                return false;
        }
        return true;
    }

    bool removeItems(const std::vector<std::string>& paths)
    {
        for (size_t at = 0; at < paths.size(); at += kMoveBatch) {
            plist_t list = plist_new_array();
            for (size_t i = at; i < std::min(paths.size(), at + kMoveBatch); ++i)
                plist_array_append_item(list, plist_new_string(paths[i].c_str()));
            uint64_t code = 0;  // a removal that fails leaves a stray file, no wrong backup
            if (!simpleRequest(array({plist_new_string("DLMessageRemoveItems"), list, plist_new_dict(),
                                      plist_new_real(100)}),
                               &code))
                return false;
        }
        return true;
    }

    bool createDirectory(const std::string& path)
    {
        // The status code is ignored; the result tells only whether the exchange took place.
        uint64_t code = 0;
        return simpleRequest(array({plist_new_string("DLMessageCreateDirectory"), plist_new_string(path.c_str())}),
                             &code);
    }

    // ---- the backup

    std::string udid() const { return phone_.udid; }
    // Any non-empty backup password turns on encryption, the key bags and the encryption check in
    // readPrevious.
    bool encrypting() const { return !password_.isEmpty(); }

    QByteArray statusPlist(bool finished, bool full, const QString& uuid) const
    {
        Plist status(plist_new_dict());
        plist_dict_set_item(status.get(), "BackupState", plist_new_string("new"));
        plist_dict_set_item(status.get(), "Date", dateNode(QDateTime::currentSecsSinceEpoch()));
        plist_dict_set_item(status.get(), "IsFullBackup", plist_new_bool(full ? 1 : 0));
        // readPrevious builds only on "finished", so the "new" copy uploaded first marks the
        // backup as unfinished until the last upload replaces it.
        plist_dict_set_item(status.get(), "SnapshotState", plist_new_string(finished ? "finished" : "new"));
        plist_dict_set_item(status.get(), "UUID", plist_new_string(uuid.toUtf8().constData()));
        plist_dict_set_item(status.get(), "Version", plist_new_string("3.3"));
        return binaryPlist(status.get());
    }

    QByteArray manifestPlist(const PhoneImage& image, const QByteArray& keyBag, const QByteArray& manifestKey) const
    {
        Plist manifest(plist_new_dict());
        plist_t lockdown = plist_new_dict();
        // Only those of these values the phone has are copied; a missing one is left out, not
        // written empty.
        for (const char* key : {"DeviceName", "ProductVersion", "ProductType", "BuildVersion", "SerialNumber",
                                "UniqueDeviceID"}) {
            const auto it = phone_.values.find(key);
            if (it != phone_.values.end())
                plist_dict_set_item(lockdown, key, plist_new_string(it->second.c_str()));
        }
        plist_t applications = plist_new_dict();
        for (const QString& bundle : image.bundles) {
            plist_t app = plist_new_dict();
            plist_dict_set_item(app, "CFBundleIdentifier", plist_new_string(bundle.toUtf8().constData()));
            plist_dict_set_item(app, "ContainerContentClass", plist_new_string("Data/Application"));
            plist_dict_set_item(applications, bundle.toUtf8().constData(), app);
        }
        plist_dict_set_item(manifest.get(), "Applications", applications);
        plist_dict_set_item(manifest.get(), "Date", dateNode(QDateTime::currentSecsSinceEpoch()));
        plist_dict_set_item(manifest.get(), "IsEncrypted", plist_new_bool(encrypting() ? 1 : 0));
        plist_dict_set_item(manifest.get(), "Lockdown", lockdown);
        plist_dict_set_item(manifest.get(), "SystemDomainsVersion", plist_new_string("24.0"));
        plist_dict_set_item(manifest.get(), "Version", plist_new_string("10.0"));
        plist_dict_set_item(manifest.get(), "WasPasscodeSet", plist_new_bool(0));
        // readPrevious reads these two back to reopen the class keys and the Manifest.db key of
        // this backup.
        if (encrypting()) {
            plist_dict_set_item(manifest.get(), "BackupKeyBag", plist_new_data(keyBag.constData(), uint64_t(keyBag.size())));
            plist_dict_set_item(manifest.get(), "ManifestKey",
                                plist_new_data(manifestKey.constData(), uint64_t(manifestKey.size())));
        }
        return binaryPlist(manifest.get());
    }

    // Manifest.db as phones write it (journal mode WAL, everything checkpointed into the
    // main file before it is sent).
    static bool writeManifestDb(const QString& path, const QVector<fixtures::ManifestRecord>& records)
    {
        sqlite3* db = nullptr;
        if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                            nullptr)
            != SQLITE_OK) {
            // sqlite3 can hand back a handle even when opening fails, and that handle must still
            // be closed.
            sqlite3_close(db);
            return false;
        }
        QString error;
        // The truncating checkpoint moves the write-ahead log into the main file, so the single
        // file uploaded holds every record.
        const bool ok = fixtures::createManifestTables(db, true, &error)
                        && fixtures::insertManifestRecords(db, records, &error)
                        && sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr)
                               == SQLITE_OK;
        // The handle is closed even after a failed step; true needs every step and the close to
        // succeed.
        return sqlite3_close(db) == SQLITE_OK && ok;
    }

    Upload bytesUpload(const std::string& hostPath, const QByteArray& bytes) const
    {
        Upload upload;
        upload.deviceName = hostPath;
        upload.hostPath = hostPath;
        upload.bytes = bytes;
        upload.fromBytes = true;
        upload.plainSize = uint64_t(bytes.size());
        // Not counted, so these uploads never advance filesSent_ or bring on the failure switches.
        upload.counted = false;
        return upload;
    }

    // The requests naming paths outside the backup folder (--backup-hostile-path); their
    // answers do not matter, only that the computer keeps to its folder.
    bool hostileRequests(const QString& temp)
    {
        // For each path the phone tries a download, an upload, a folder, a copy, a move, a listing
        // and a removal, all naming that path; status codes are ignored and only a broken
        // conversation returns false.
        for (const std::string& path : options_.hostilePaths) {
            uint64_t code = 0;
            Plist data;
            if (download(path + ".victim", temp + "/hostile", 0) < 0)
                return false;
            std::vector<Upload> one{bytesUpload(path, QByteArray("hostile\n"))};
            if (!uploadBatch(one, 0, &code) || !createDirectory(path + ".dir")
                || !simpleRequest(array({plist_new_string("DLMessageCopyItem"), plist_new_string((path + ".victim").c_str()),
                                         plist_new_string((udid() + "/copied").c_str())}),
                                  &code))
                return false;
            if (!moveItems({{path + ".victim", udid() + "/stolen"}}, &code)
                || !simpleRequest(array({plist_new_string("DLContentsOfDirectory"), plist_new_string((path + ".dir").c_str())}),
                                  &code, &data)
                || !removeItems({path + ".victim"}))
                return false;
        }
        return true;
    }

    // A failure after the first Status.plist upload leaves it at "new", so the next backup is
    // full; a failure before that leaves the previous backup as it was.
    bool backup(plist_t request)
    {
        if (dictString(request, "TargetIdentifier") != udid())
            return finish(kErrorGeneric, "Unknown target identifier");
        const bool forceFull = dictBool(plist_dict_get_item(request, "Options"), "ForceFullBackup");
        QTemporaryDir temp;
        if (!temp.isValid())
            return finish(kErrorGeneric, "No room on the phone");
        PhoneImage image;
        if (!scanPhoneImage(phone_.root, &image))
            return finish(kErrorGeneric, "The phone's files cannot be read");

        Previous previous;
        // With ForceFullBackup nothing is downloaded and previous stays unusable.
        if (!forceFull && !readPrevious(temp.path(), &previous))
            return false;
        const bool full = !previous.usable;

        // Keys: those of the previous backup when building on it, else a fresh key bag.
        QByteArray keyBag = previous.keyBag;
        QMap<int, QByteArray> classKeys = previous.classKeys;
        // A full encrypted backup gets a new key bag from the password and options_.backupRounds;
        // building on a previous backup keeps its key bag and class keys so the files kept from it
        // stay readable.
        if (encrypting() && full) {
            const fixtures::BackupKeys keys = fixtures::makeBackupKeys(password_, options_.backupRounds, true);
            keyBag = backup::writeKeyBag(keys.bag);
            classKeys = keys.classKeys;
        }

        // What crosses: files new or changed since the previous backup; what goes: files gone.
        std::map<QString, Stamp> remembered;
        {
            std::lock_guard<std::mutex> guard(g_stampsLock);
            remembered = g_stamps[phone_.index];
        }
        std::vector<Upload> uploads;
        std::set<std::string> folders;
        QSet<QString> present;
        QVector<fixtures::ManifestRecord> records;
        uint64_t needed = 0;
        // Every item of the image goes into records whatever its kind; only File items are
        // compared and may be uploaded.
        for (ImageItem& item : image.items) {
            backup::BackupFile& file = item.record.file;
            present.insert(file.fileID);
            if (file.kind == backup::BackupFile::File) {
                file.protectionClass = kFileClass;
                const auto before = previous.files.constFind(file.fileID);
                const auto stamp = remembered.find(file.fileID);
                // Kept when the previous manifest has the file with the same kind, size and
                // modified time, has its key when encrypting, and any remembered stamp matches;
                // without a remembered stamp the manifest comparison alone decides.
                const bool unchanged = before != previous.files.constEnd() && before->kind == file.kind
                                       && before->size == file.size && before->modified == file.modified
                                       && (!encrypting() || !before->encryptionKey.isEmpty())
                                       && (stamp == remembered.end() || sameStamp(stamp->second, stampOf(item)));
                if (unchanged) {
                    file.encryptionKey = before->encryptionKey;
                } else {
                    // A changed or new file goes first to Snapshot/<two characters>/<fileID>; when
                    // encrypting it gets a fresh key, recorded in its manifest record under
                    // kFileClass.
                    Upload upload;
                    upload.deviceName = item.devicePath.toStdString();
                    upload.hostPath = udid() + "/Snapshot/" + file.fileID.left(2).toStdString() + "/"
                                      + file.fileID.toStdString();
                    upload.source = item.source;
                    upload.plainSize = uint64_t(file.size);
                    upload.fileID = file.fileID;
                    if (encrypting()) {
                        upload.key = backup::randomBytes(32);
                        file.encryptionKey = fixtures::recordedKey(classKeys, kFileClass, upload.key);
                    }
                    // needed sums wire sizes, so encrypted files count with their padding; it
                    // feeds the space check and the progress figure.
                    needed += upload.wireSize();
                    folders.insert(file.fileID.left(2).toStdString());
                    uploads.push_back(upload);
                }
            }
            records.append(item.record);
        }
        std::vector<std::string> removals;
        // Previous files whose fileID is not in the image are removed only after the new files are
        // in place.
        for (auto it = previous.files.constBegin(); it != previous.files.constEnd(); ++it)
            if (it->kind == backup::BackupFile::File && !present.contains(it.key()))
                removals.push_back(storedName(udid(), it.key()));

        // Room on the computer. Short of it, a newer phone (--backup-purge) first asks the
        // computer to make room and asks again.
        uint64_t code = 0;
        bool enough = false;
        // With options_.backupPurge there are two rounds. Example: needed 10 MiB with 4 MiB free,
        // the second round sends DLMessagePurgeDiskSpace for 10 MiB and asks for the free space
        // again.
        for (int round = 0; round < (options_.backupPurge ? 2 : 1) && !enough; ++round) {
            if (round > 0 && !simpleRequest(array({plist_new_string("DLMessagePurgeDiskSpace"), plist_new_uint(needed)}),
                                            &code))
                return false;
            Plist freeSpace;
            if (!simpleRequest(array({plist_new_string("DLMessageGetFreeDiskSpace")}), &code, &freeSpace))
                return false;
            uint64_t available = 0;
            if (freeSpace && plist_get_node_type(freeSpace.get()) == PLIST_UINT)
                plist_get_uint_val(freeSpace.get(), &available);
            // A nonzero status to the free-space request counts as enough room;
            // options_.backupNoSpace fails every round.
            enough = !options_.backupNoSpace && (code != 0 || available >= needed);
        }
        if (!enough)
            return finish(kErrorNoSpace, "Not enough free space on the computer to back up");

        if (!hostileRequests(temp.path()))
            return false;

        // The same UUID goes into the "new" and the "finished" Status.plist of this backup.
        const QString uuid = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
        std::vector<Upload> first{bytesUpload(udid() + "/Status.plist", statusPlist(false, full, uuid))};
        if (!createDirectory(udid()) || !uploadBatch(first, 0, &code))
            return false;
        if (code != 0)
            return finish(kErrorHostFiles, "The computer could not store the backup");
        if (!createDirectory(udid() + "/Snapshot"))
            return false;
        // Both Snapshot/<xx> and the final <udid>/<xx> are created for each prefix of the files to
        // send.
        for (const std::string& folder : folders)
            if (!createDirectory(udid() + "/Snapshot/" + folder) || !createDirectory(udid() + "/" + folder))
                return false;

        // The files, in batches; the failure switches strike between them.
        uint64_t sentBytes = 0;
        size_t at = 0;
        while (at < uploads.size()) {
            std::vector<Upload> batch;
            uint64_t batchBytes = 0;
            // Example: with options_.backupErrorAfter 3 and five files, the batch takes three
            // since stopBefore(3) is true before a fourth; the next pass finds it empty and
            // strikes. The first file of a batch is taken whatever its size.
            while (at < uploads.size() && batch.size() < kBatchFiles && (batch.empty() || batchBytes < kBatchBytes)
                   && !stopBefore(filesSent_ + batch.size())) {
                batchBytes += uploads[at].wireSize();
                batch.push_back(uploads[at++]);
            }
            if (batch.empty())
                return strike();
            sentBytes += batchBytes;
            // The share of needed bytes sent so far, this batch included, capped at 100; needed 0
            // gives 100.
            const double progress = needed > 0 ? 100.0 * double(sentBytes) / double(needed) : 100.0;
            if (!uploadBatch(batch, std::min(progress, 100.0), &code))
                return false;
            if (code != 0)
                return finish(kErrorHostFiles, "The computer could not store the backup");
        }
        // A switch equal to the number of files still strikes after the last batch, before the
        // manifest: three files with backupErrorAfter 3 are all sent, then the backup fails.
        if (stopBefore(filesSent_))
            return strike();

        // The manifest, then everything into place.
        QByteArray manifestKey;
        const QString dbPath = temp.path() + "/Manifest.new.db";
        if (!unreadable_.isEmpty())
            records.erase(std::remove_if(records.begin(), records.end(),
                                         [this](const fixtures::ManifestRecord& r) {
                                             return unreadable_.contains(r.file.fileID);
                                         }),
                          records.end());
        if (!writeManifestDb(dbPath, records))
            return finish(kErrorGeneric, "The backup database could not be written");
        Upload db = bytesUpload(udid() + "/Snapshot/Manifest.db", QByteArray());
        // Encrypted, the whole database is encrypted here under a new key wrapped with
        // kManifestClass and sent as finished bytes; unencrypted, it streams from the temporary
        // file.
        if (encrypting()) {
            const QByteArray key = backup::randomBytes(32);
            manifestKey = fixtures::recordedKey(classKeys, kManifestClass, key);
            db.bytes = backup::encryptCbc(key, readWhole(dbPath));
            db.plainSize = uint64_t(db.bytes.size());
        } else {
            db.fromBytes = false;
            db.source = dbPath;
            db.plainSize = uint64_t(QFile(dbPath).size());
        }
        std::vector<Upload> manifests{db, bytesUpload(udid() + "/Snapshot/Manifest.plist",
                                                      manifestPlist(image, keyBag, manifestKey))};
        if (!uploadBatch(manifests, 100, &code))
            return false;
        if (code != 0)
            return finish(kErrorHostFiles, "The computer could not store the backup");
        std::vector<std::pair<std::string, std::string>> moves;
        for (const Upload& upload : uploads) {
            // Strips "<udid>/Snapshot/": "U/Snapshot/ab/ab12cd" becomes "U/ab/ab12cd", the name
            // storedName gives.
            const std::string name = upload.hostPath.substr(udid().size() + strlen("/Snapshot/"));
            moves.emplace_back(upload.hostPath, udid() + "/" + name);
        }
        moves.emplace_back(udid() + "/Snapshot/Manifest.db", udid() + "/Manifest.db");
        moves.emplace_back(udid() + "/Snapshot/Manifest.plist", udid() + "/Manifest.plist");
        if (!moveItems(moves, &code))
            return false;
        if (code != 0)
            return finish(kErrorHostFiles, "The computer could not move the backup's files into place");
        // Old files and the Snapshot folder go last; their status codes are ignored.
        removals.push_back(udid() + "/Snapshot");
        if (!removeItems(removals))
            return false;
        // Uploaded last: only now will readPrevious accept this backup.
        std::vector<Upload> last{bytesUpload(udid() + "/Status.plist", statusPlist(true, full, uuid))};
        if (!uploadBatch(last, 100, &code))
            return false;
        if (code != 0)
            return finish(kErrorHostFiles, "The computer could not store the backup");

        {
            // Stamps are replaced only after the final Status.plist was stored; every failure
            // above returns earlier and leaves the old stamps.
            std::lock_guard<std::mutex> guard(g_stampsLock);
            std::map<QString, Stamp>& stamps = g_stamps[phone_.index];
            stamps.clear();
            for (const ImageItem& item : image.items)
                if (item.record.file.kind == backup::BackupFile::File && !unreadable_.contains(item.record.file.fileID))
                    stamps[item.record.file.fileID] = stampOf(item);
        }
        return finish(0, std::string());
    }

    // Whether a failure switch strikes once `files` files have been sent.
    bool stopBefore(uint64_t files) const
    {
        // A switch at 0 is off; example: errorAfter 5 with disconnectAfter 10 makes this true from
        // 5 files.
        return (options_.backupErrorAfter != 0 && files >= options_.backupErrorAfter)
               || (options_.backupDisconnectAfter != 0 && files >= options_.backupDisconnectAfter);
    }

    // The failure: an error code, or the phone hanging up.
    bool strike()
    {
        // The disconnect switch wins only when its own count is reached: errorAfter 5 with
        // disconnectAfter 10 strikes at 5 files with kErrorMidBackup.
        if (options_.backupDisconnectAfter != 0 && filesSent_ >= options_.backupDisconnectAfter) {
            send(array({plist_new_string("DLMessageDisconnect"), plist_new_string(kEmpty)}));
            // Shutting the socket both ways makes the host see the phone gone; returning false
            // ends run.
            shutdown(conn_.fd, SHUT_RDWR);
            return false;
        }
        // Unlike the hang-up, this answer keeps the session open for the host's next request.
        return finish(kErrorMidBackup, "The backup failed on the phone");
    }

    // hub_ and conn_ must outlive the session; phone_ holds its own copy of the phone.
    Hub& hub_;
    Connection& conn_;
    Phone phone_;
    const Options& options_;
    const QByteArray password_;
    // Counts phone files sent over the whole session; stopBefore and strike read it.
    uint64_t filesSent_ = 0;
    std::string block_;
    QSet<QString> unreadable_;  // files the phone could not read while sending them
};

}  // namespace

// Runs the whole session on the calling thread and returns when the conversation ends.
void serveBackup(Hub& hub, Connection& conn, const Phone& phone)
{
    BackupSession session(hub, conn, phone);
    session.run();
}

}  // namespace fakephone
