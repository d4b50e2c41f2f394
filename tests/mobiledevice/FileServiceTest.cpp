// The file service through the library: listings, key/value lists, reading, writing,
// refusals, and a phone that goes away in the middle of a read.
#include "MobileDeviceTestBase.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>

#include <map>
#include <vector>

using namespace testsupport;

namespace {

// A fixture that brings up the phone through the viewer's connect sequence and keeps the device
// and its afc2 connection for each test. TearDown disconnects only if a device was obtained.
class FileServiceTest : public MobileDeviceTest {
protected:
    // Connects to the phone with afc2; `extra` goes to fakephone.
    void connect(const QStringList& extra = {})
    {
        // An ASSERT_* inside this void helper returns from the helper only, so the calling test
        // keeps running with conn_ still null. A phone started without afc2 fails the jailbroken
        // check here.
        dev_ = startAndWaitForPhone(extra);
        ASSERT_NE(dev_, nullptr);
        const ConnectResult r = connectLikeTheViewer(dev_);
        ASSERT_EQ(r.open, 0u);
        ASSERT_TRUE(r.jailbroken);
        conn_ = r.conn;
    }
    void TearDown() override
    {
        if (dev_)
            AMDeviceDisconnect(dev_);
    }

    // Collects entry names in the service's order until a read fails or yields a null name.
    // *result holds only the open's code, and a failed open returns an empty list without a close.
    std::vector<std::string> list(const char* path, uint32_t* result)
    {
        std::vector<std::string> names;
        afc_directory* dir = nullptr;
        *result = AFCDirectoryOpen(conn_, path, &dir);
        if (*result != 0)
            return names;
        char* name = nullptr;
        while (AFCDirectoryRead(conn_, dir, &name) == 0 && name)
            names.push_back(name);
        // The close is checked with EXPECT, so a failing close marks the test failed but the names
        // are still returned.
        EXPECT_EQ(AFCDirectoryClose(conn_, dir), 0u);
        return names;
    }

    // Drains a key/value list into a map, stopping at the first failed read or null key or value,
    // then closes the list. A repeated key keeps its last value.
    static std::map<std::string, std::string> pairs(afc_dictionary* dict)
    {
        std::map<std::string, std::string> out;
        char* key = nullptr;
        char* value = nullptr;
        while (AFCKeyValueRead(dict, &key, &value) == 0 && key && value)
            out[key] = value;
        EXPECT_EQ(AFCKeyValueClose(dict), 0u);
        return out;
    }

    am_device* dev_ = nullptr;
    afc_connection* conn_ = nullptr;
};

// Each byte is drawn from 0 to 255 by the global, system-seeded generator. Contents therefore
// differ between runs, and a mismatch shows misplaced bytes rather than a lucky pattern.
QByteArray randomBytes(int size)
{
    QByteArray bytes(size, '\0');
    for (char& c : bytes)
        c = static_cast<char>(QRandomGenerator::global()->bounded(256));
    return bytes;
}

}  // namespace

// b.db is written before a.db, yet the expected listing is sorted by name and begins with . and
// ..; reading from a directory handle after its close must be refused.
TEST_F(FileServiceTest, ListsAFolderEntryByEntry)
{
    writePhoneFile(QStringLiteral("User/Documents/b.db"), "b");
    writePhoneFile(QStringLiteral("User/Documents/a.db"), "a");
    connect();
    uint32_t result = 1;
    EXPECT_EQ(list("/User/Documents", &result), (std::vector<std::string>{".", "..", "a.db", "b.db"}));
    EXPECT_EQ(result, 0u);
    list("/User/none", &result);
    EXPECT_EQ(result, static_cast<uint32_t>(AFC_E_OBJECT_NOT_FOUND));

    afc_directory* dir = nullptr;
    ASSERT_EQ(AFCDirectoryOpen(conn_, "/User", &dir), 0u);
    ASSERT_EQ(AFCDirectoryClose(conn_, dir), 0u);
    char* name = nullptr;
    EXPECT_EQ(AFCDirectoryRead(conn_, dir, &name), static_cast<uint32_t>(AFC_E_INVALID_ARG)) << "closed";
}

// A five-byte file must report st_size 5 and S_IFREG, and a folder S_IFDIR. The device list must
// carry the model and non-empty filesystem figures.
TEST_F(FileServiceTest, FileAndDeviceInformationComeAsKeyValuePairs)
{
    writePhoneFile(QStringLiteral("User/five.txt"), "12345");
    connect();
    afc_dictionary* dict = nullptr;
    ASSERT_EQ(AFCFileInfoOpen(conn_, "/User/five.txt", &dict), 0u);
    auto info = pairs(dict);
    EXPECT_EQ(info["st_size"], "5");
    EXPECT_EQ(info["st_ifmt"], "S_IFREG");
    ASSERT_EQ(AFCFileInfoOpen(conn_, "/User", &dict), 0u);
    EXPECT_EQ(pairs(dict)["st_ifmt"], "S_IFDIR");
    EXPECT_EQ(AFCFileInfoOpen(conn_, "/User/none", &dict), static_cast<uint32_t>(AFC_E_OBJECT_NOT_FOUND));

    ASSERT_EQ(AFCDeviceInfoOpen(conn_, &dict), 0u);
    auto device = pairs(dict);
    EXPECT_EQ(device["Model"], "iPhone10,3");
    EXPECT_FALSE(device["FSTotalBytes"].empty());
    EXPECT_FALSE(device["FSFreeBytes"].empty());
    EXPECT_FALSE(device["FSBlockSize"].empty());
}

// A directory listing stays open with one entry read while other requests run on the same
// connection. Each answer must reach its own request, not the listing's.
TEST_F(FileServiceTest, AttributesReadWhileAListingIsReadFollowChangesMadeMeanwhile)
{
    writePhoneFile(QStringLiteral("User/Documents/a.db"), "a");
    writePhoneFile(QStringLiteral("User/Documents/b.db"), "bb");
    writePhoneFile(QStringLiteral("User/Documents/c.db"), "ccc");
    connect();
    afc_directory* dir = nullptr;
    ASSERT_EQ(AFCDirectoryOpen(conn_, "/User/Documents", &dir), 0u);
    char* name = nullptr;
    ASSERT_EQ(AFCDirectoryRead(conn_, dir, &name), 0u);
    afc_dictionary* dict = nullptr;
    ASSERT_EQ(AFCFileInfoOpen(conn_, "/User/Documents/c.db", &dict), 0u);
    EXPECT_EQ(pairs(dict)["st_size"], "3");
    EXPECT_EQ(AFCFileInfoOpen(conn_, "/User/Documents/none.db", &dict), static_cast<uint32_t>(AFC_E_OBJECT_NOT_FOUND));

    // Changes through the connection in the middle of the listing.
    uint64_t handle = 0;
    // a.db held one byte, so writing six from the start makes st_size 6. The removal of b.db must
    // be visible at once.
    ASSERT_EQ(AFCFileRefOpen(conn_, "/User/Documents/a.db", 3, 0, &handle), 0u);
    EXPECT_EQ(AFCFileRefWrite(conn_, handle, "longer", 6), 0u);
    EXPECT_EQ(AFCFileRefClose(conn_, handle), 0u);
    EXPECT_EQ(AFCRemovePath(conn_, "/User/Documents/b.db"), 0u);
    ASSERT_EQ(AFCFileInfoOpen(conn_, "/User/Documents/a.db", &dict), 0u);
    EXPECT_EQ(pairs(dict)["st_size"], "6");
    EXPECT_EQ(AFCFileInfoOpen(conn_, "/User/Documents/b.db", &dict), static_cast<uint32_t>(AFC_E_OBJECT_NOT_FOUND));
    // The directory handle is closed only here, after all the traffic above.
    EXPECT_EQ(AFCDirectoryClose(conn_, dir), 0u);

    // A read-only file's close does not wait for its answer; what follows still gets its own.
    ASSERT_EQ(AFCFileRefOpen(conn_, "/User/Documents/c.db", 2, 0, &handle), 0u);
    char bytes[8] = {};
    uint32_t len = sizeof bytes;
    ASSERT_EQ(AFCFileRefRead(conn_, handle, bytes, &len), 0u);
    // This close is not awaited, so the info request right after must still get c.db's own size,
    // not the close's reply.
    EXPECT_EQ(AFCFileRefClose(conn_, handle), 0u);
    ASSERT_EQ(AFCFileInfoOpen(conn_, "/User/Documents/c.db", &dict), 0u);
    EXPECT_EQ(pairs(dict)["st_size"], "3");
    // A second close of the same handle is refused.
    EXPECT_EQ(AFCFileRefClose(conn_, handle), static_cast<uint32_t>(AFC_E_INVALID_ARG)) << "closed already";
}

TEST_F(FileServiceTest, ReadsAFileWholeInTheViewersPieces)
{
    // 61440 * 3 + 17 bytes is three full 61440-byte pieces plus a 17-byte tail, so the read loop
    // must handle a short last read before the end.
    const QByteArray content = randomBytes(61440 * 3 + 17);
    writePhoneFile(QStringLiteral("User/Documents/QQ.db"), content);
    connect();
    QByteArray read;
    EXPECT_EQ(readWhole(conn_, "/User/Documents/QQ.db", &read), 0u);
    EXPECT_EQ(read, content);
}

// Worked: "hello " plus "world" leaves the position at 11. Seeking to 6 and writing "there" keeps
// 11 bytes; -3 from the end gives 8, -2 from there gives 6, and truncating to 9 leaves "hello
// the".
TEST_F(FileServiceTest, WritesSeeksRenamesAndRemoves)
{
    connect();
    EXPECT_EQ(AFCDirectoryCreate(conn_, "/Out/Sub"), 0u);
    EXPECT_TRUE(QFileInfo(phonePath(QStringLiteral("Out/Sub"))).isDir());
    uint64_t handle = 0;
    ASSERT_EQ(AFCFileRefOpen(conn_, "/Out/Sub/f.txt", 3, 0, &handle), 0u);
    EXPECT_EQ(AFCFileRefWrite(conn_, handle, "hello ", 6), 0u);
    EXPECT_EQ(AFCFileRefWrite(conn_, handle, "world", 5), 0u);
    EXPECT_EQ(AFCFlushData(conn_, handle), 0u);
    uint32_t at = 0;
    EXPECT_EQ(AFCFileRefTell(conn_, handle, &at), 0u);
    EXPECT_EQ(at, 11u);
    EXPECT_EQ(AFCFileRefSeek(conn_, handle, 6, 0), 0u);
    EXPECT_EQ(AFCFileRefWrite(conn_, handle, "there", 5), 0u);
    // Offsets pass as uint32_t, so a negative step goes in as its two's-complement value.
    EXPECT_EQ(AFCFileRefSeek(conn_, handle, static_cast<uint32_t>(-3), 2), 0u) << "backwards from the end";
    EXPECT_EQ(AFCFileRefTell(conn_, handle, &at), 0u);
    EXPECT_EQ(at, 8u);
    EXPECT_EQ(AFCFileRefSeek(conn_, handle, static_cast<uint32_t>(-2), 1), 0u) << "backwards from here";
    EXPECT_EQ(AFCFileRefTell(conn_, handle, &at), 0u);
    EXPECT_EQ(at, 6u);
    EXPECT_EQ(AFCFileRefSetFileSize(conn_, handle, 9), 0u);
    EXPECT_EQ(AFCFileRefClose(conn_, handle), 0u);
    EXPECT_EQ(readPhoneFile(QStringLiteral("Out/Sub/f.txt")), QByteArray("hello the"));

    EXPECT_EQ(AFCRenamePath(conn_, "/Out/Sub/f.txt", "/Out/g.txt"), 0u);
    EXPECT_EQ(readPhoneFile(QStringLiteral("Out/g.txt")), QByteArray("hello the"));
    // Removing a non-empty folder fails, so the file goes first, then the subfolder, then the
    // folder.
    EXPECT_NE(AFCRemovePath(conn_, "/Out"), 0u) << "not empty";
    EXPECT_EQ(AFCRemovePath(conn_, "/Out/g.txt"), 0u);
    EXPECT_EQ(AFCRemovePath(conn_, "/Out/Sub"), 0u);
    EXPECT_EQ(AFCRemovePath(conn_, "/Out"), 0u);
    EXPECT_FALSE(QFileInfo::exists(phonePath(QStringLiteral("Out"))));
}

TEST_F(FileServiceTest, SmallReadsKeepSeekTellWriteAndSizeWhereTheCallerIs)
{
    // Larger than one read-ahead, so the pieces below cross what the phone sent at once.
    const QByteArray content = randomBytes(3 * 1024 * 1024 + 123);
    writePhoneFile(QStringLiteral("User/mixed.bin"), content);
    connect();
    uint64_t handle = 0;
    ASSERT_EQ(AFCFileRefOpen(conn_, "/User/mixed.bin", 2, 0, &handle), 0u);
    QByteArray piece(61440, '\0');
    uint32_t len = 10;
    ASSERT_EQ(AFCFileRefRead(conn_, handle, piece.data(), &len), 0u);
    EXPECT_EQ(piece.left(10), content.left(10));
    uint32_t at = 0;
    EXPECT_EQ(AFCFileRefTell(conn_, handle, &at), 0u);
    EXPECT_EQ(at, 10u);

    // Worked: after reading 10 bytes the position is 10, so XY overwrites bytes 10 and 11 and
    // leaves it at 12. A step of -5 gives 7, and reading 7 yields bytes 7 to 9, XY, then bytes 12
    // and 13, ending at 14.
    EXPECT_EQ(AFCFileRefWrite(conn_, handle, "XY", 2), 0u) << "written where the caller stands";
    EXPECT_EQ(AFCFileRefSeek(conn_, handle, static_cast<uint32_t>(-5), 1), 0u);
    len = 7;
    ASSERT_EQ(AFCFileRefRead(conn_, handle, piece.data(), &len), 0u);
    EXPECT_EQ(piece.left(7), content.mid(7, 3) + "XY" + content.mid(12, 2));

    // Read on in pieces across the read-ahead boundaries, then a relative seek back.
    QByteArray rest;
    // Reads full pieces until a zero length. When the collected data passes 1500000 bytes, inside
    // a window one piece wide, the position steps back 100 and the same 100 are dropped from rest.
    // Every byte from 14 to the end must still come out once and in order.
    for (;;) {
        len = static_cast<uint32_t>(piece.size());
        ASSERT_EQ(AFCFileRefRead(conn_, handle, piece.data(), &len), 0u);
        if (len == 0)
            break;
        rest += piece.left(static_cast<int>(len));
        if (rest.size() > 1500000 && rest.size() < 1500000 + piece.size()) {
            EXPECT_EQ(AFCFileRefSeek(conn_, handle, static_cast<uint32_t>(-100), 1), 0u);
            rest.chop(100);
        }
    }
    EXPECT_TRUE(rest == content.mid(14)) << "every byte once, in order";
    EXPECT_EQ(AFCFileRefTell(conn_, handle, &at), 0u);
    EXPECT_EQ(at, static_cast<uint32_t>(content.size()));

    // Worked: seeking to 100 and reading 4 leaves the position at 104, and truncating to 50 must
    // not move it. The Z therefore lands at 104, making a 105-byte file whose bytes 50 to 103 are
    // zeros.
    EXPECT_EQ(AFCFileRefSeek(conn_, handle, 100, 0), 0u);
    len = 4;
    ASSERT_EQ(AFCFileRefRead(conn_, handle, piece.data(), &len), 0u);
    EXPECT_EQ(AFCFileRefSetFileSize(conn_, handle, 50), 0u);
    EXPECT_EQ(AFCFileRefWrite(conn_, handle, "Z", 1), 0u) << "after a size change, still at 104";
    EXPECT_EQ(AFCFileRefClose(conn_, handle), 0u);
    const QByteArray now = readPhoneFile(QStringLiteral("User/mixed.bin"));
    ASSERT_EQ(now.size(), 105);
    EXPECT_EQ(now.left(10), content.left(10));
    EXPECT_EQ(now.mid(10, 2), QByteArray("XY"));
    EXPECT_EQ(now.mid(12, 38), content.mid(12, 38));
    EXPECT_EQ(now.mid(50, 54), QByteArray(54, '\0'));
    EXPECT_EQ(now.right(1), QByteArray("Z"));
}

// Reads are sent ahead at the open and after each full piece; files open together must
// still each get their own bytes, whatever order they are used, written or closed in.
TEST_F(FileServiceTest, FilesOpenTogetherKeepTheirOwnReadsAhead)
{
    // big spans over thirty 61440-byte pieces. middle is 102400 bytes, one full piece plus a
    // 40960-byte tail. small fits in one short read.
    const QByteArray big = randomBytes(2 * 1024 * 1024 + 4321);
    const QByteArray small = randomBytes(1000);
    const QByteArray middle = randomBytes(100 * 1024);
    writePhoneFile(QStringLiteral("User/big.bin"), big);
    writePhoneFile(QStringLiteral("User/small.bin"), small);
    writePhoneFile(QStringLiteral("User/middle.bin"), middle);
    // dropped.bin is opened only later, read for 16 bytes, and closed while its next read is
    // outstanding.
    writePhoneFile(QStringLiteral("User/dropped.bin"), randomBytes(3 * 1024 * 1024));
    connect();
    uint64_t hBig = 0, hSmall = 0, hMiddle = 0, hDropped = 0;
    ASSERT_EQ(AFCFileRefOpen(conn_, "/User/big.bin", 2, 0, &hBig), 0u);
    ASSERT_EQ(AFCFileRefOpen(conn_, "/User/small.bin", 2, 0, &hSmall), 0u);
    ASSERT_EQ(AFCFileRefOpen(conn_, "/User/middle.bin", 2, 0, &hMiddle), 0u);

    // Written before any read: the bytes land at the start, not past what was read ahead.
    EXPECT_EQ(AFCFileRefWrite(conn_, hMiddle, "HEAD", 4), 0u);

    QByteArray piece(61440, '\0');
    // Reads up to the given number of full-size pieces, appending each and stopping at the first
    // zero-length read. A failing ASSERT inside the lambda returns from the lambda only.
    auto readOn = [&](uint64_t handle, QByteArray* into, int pieces) {
        for (int i = 0; i < pieces; ++i) {
            uint32_t len = static_cast<uint32_t>(piece.size());
            ASSERT_EQ(AFCFileRefRead(conn_, handle, piece.data(), &len), 0u);
            if (len == 0)
                return;
            *into += piece.left(static_cast<int>(len));
        }
    };
    QByteArray gotBig, gotSmall, gotMiddle;
    // Twenty pieces take 1228800 bytes of big and leave the rest for later.
    readOn(hBig, &gotBig, 20);  // past the first full piece: the next is in flight
    readOn(hSmall, &gotSmall, 100);
    // small ended after 1000 bytes, and this close happens while big's next read is still pending.
    EXPECT_EQ(AFCFileRefClose(conn_, hSmall), 0u);

    // Opened, read a little (its second piece goes out) and closed with that read in flight.
    ASSERT_EQ(AFCFileRefOpen(conn_, "/User/dropped.bin", 2, 0, &hDropped), 0u);
    char few[16];
    uint32_t len = sizeof few;
    ASSERT_EQ(AFCFileRefRead(conn_, hDropped, few, &len), 0u);
    EXPECT_EQ(AFCFileRefClose(conn_, hDropped), 0u);

    // big and middle are read to their ends. middle resumes at 4 after HEAD, so its 102396 bytes
    // come as one full piece and a 40956-byte tail.
    readOn(hBig, &gotBig, 1000);
    readOn(hMiddle, &gotMiddle, 1000);
    uint32_t at = 0;
    EXPECT_EQ(AFCFileRefTell(conn_, hMiddle, &at), 0u);
    // The position at middle's end is its full size, 102400, counting the four written bytes.
    EXPECT_EQ(at, static_cast<uint32_t>(middle.size()));
    EXPECT_EQ(AFCFileRefClose(conn_, hBig), 0u);
    EXPECT_EQ(AFCFileRefClose(conn_, hMiddle), 0u);

    EXPECT_TRUE(gotBig == big) << "every byte once, in order, across three pieces";
    EXPECT_TRUE(gotSmall == small);
    EXPECT_TRUE(gotMiddle == middle.mid(4)) << "read on from where the write ended";
    // The file on disk has HEAD over its first four bytes and is unchanged after them.
    EXPECT_TRUE(readPhoneFile(QStringLiteral("User/middle.bin")) == "HEAD" + middle.mid(4));

    // The dropped read's reply did not end up in anything asked afterwards.
    afc_dictionary* dict = nullptr;
    // If the dropped read's reply had been taken as an answer, this info request or the fresh read
    // of small would come back wrong.
    ASSERT_EQ(AFCFileInfoOpen(conn_, "/User/small.bin", &dict), 0u);
    EXPECT_EQ(pairs(dict)["st_size"], "1000");
    QByteArray again;
    EXPECT_EQ(readWhole(conn_, "/User/small.bin", &again), 0u);
    EXPECT_TRUE(again == small);
}

// A small file's end comes back with its bytes (two reads go out at the open): the caller
// gets the bytes, then the end once; a file that has grown since is read on, not taken as
// still ended.
TEST_F(FileServiceTest, TheEndOfAFileIsReportedOnceAndAGrownFileReadsOn)
{
    const QByteArray first = randomBytes(1000);
    const QByteArray more = randomBytes(700);
    writePhoneFile(QStringLiteral("User/log.txt"), first);
    connect();
    uint64_t handle = 0;
    // The file stays open across a change made directly in the phone folder, outside the
    // connection.
    ASSERT_EQ(AFCFileRefOpen(conn_, "/User/log.txt", 1, 0, &handle), 0u);
    QByteArray piece(61440, '\0');
    std::vector<uint32_t> lengths;
    auto readOnce = [&] {
        uint32_t len = static_cast<uint32_t>(piece.size());
        EXPECT_EQ(AFCFileRefRead(conn_, handle, piece.data(), &len), 0u);
        lengths.push_back(len);
        return piece.left(static_cast<int>(len));
    };
    // Worked: the first read returns all 1000 bytes and the next reports the end with length 0.
    // After the file grows to 1700, reading on yields the 700 new bytes from offset 1000, then one
    // more end.
    EXPECT_TRUE(readOnce() == first);
    EXPECT_TRUE(readOnce().isEmpty());
    writePhoneFile(QStringLiteral("User/log.txt"), first + more);  // the same file, longer
    EXPECT_TRUE(readOnce() == more);
    EXPECT_TRUE(readOnce().isEmpty());
    EXPECT_EQ(lengths, (std::vector<uint32_t>{1000, 0, 700, 0}));
    EXPECT_EQ(AFCFileRefClose(conn_, handle), 0u);
}

TEST_F(FileServiceTest, RefusedAndEscapingPathsGiveErrorCodes)
{
    writePhoneFile(QStringLiteral("User/Documents/locked.db"), "x");
    // outside.txt is written straight under tmp_, not through the service. The escaping paths
    // below must be refused, and the last check shows the refused remove left the file in place.
    ASSERT_TRUE(writeFile(tmp_.path() + QStringLiteral("/outside.txt"), "outside"));
    // The --refuse pair tells the fake phone to deny this one path.
    connect({QStringLiteral("--refuse"), QStringLiteral("/User/Documents/locked.db")});
    uint64_t handle = 0;
    EXPECT_EQ(AFCFileRefOpen(conn_, "/User/Documents/locked.db", 2, 0, &handle),
              static_cast<uint32_t>(AFC_E_PERM_DENIED));
    EXPECT_EQ(AFCFileRefOpen(conn_, "/../outside.txt", 2, 0, &handle), static_cast<uint32_t>(AFC_E_PERM_DENIED));
    afc_directory* dir = nullptr;
    EXPECT_EQ(AFCDirectoryOpen(conn_, "/..", &dir), static_cast<uint32_t>(AFC_E_PERM_DENIED));
    EXPECT_EQ(AFCRemovePath(conn_, "/../outside.txt"), static_cast<uint32_t>(AFC_E_PERM_DENIED));
    EXPECT_TRUE(QFileInfo::exists(tmp_.path() + QStringLiteral("/outside.txt")));
}

TEST_F(FileServiceTest, BadArgumentsAreRefused)
{
    connect();
    uint64_t handle = 0;
    // Open modes 0, 7 and -1, a null path, whence 3, a null buffer and length, a null list and a
    // zero-filled connection record must each return AFC_E_INVALID_ARG. Handle 1 is never opened
    // in this test.
    for (int32_t mode : {0, 7, -1})
        EXPECT_EQ(AFCFileRefOpen(conn_, "/a", mode, 0, &handle), static_cast<uint32_t>(AFC_E_INVALID_ARG)) << mode;
    EXPECT_EQ(AFCFileRefOpen(conn_, nullptr, 2, 0, &handle), static_cast<uint32_t>(AFC_E_INVALID_ARG));
    EXPECT_EQ(AFCFileRefSeek(conn_, 1, 0, 3), static_cast<uint32_t>(AFC_E_INVALID_ARG));
    EXPECT_EQ(AFCFileRefRead(conn_, 1, nullptr, nullptr), static_cast<uint32_t>(AFC_E_INVALID_ARG));
    EXPECT_EQ(AFCKeyValueRead(nullptr, nullptr, nullptr), static_cast<uint32_t>(AFC_E_INVALID_ARG));
    afc_connection notOurs{};
    EXPECT_EQ(AFCDirectoryCreate(&notOurs, "/x"), static_cast<uint32_t>(AFC_E_INVALID_ARG));
}

TEST_F(FileServiceTest, APhoneThatGoesAwayMidReadGivesAnErrorNotACrash)
{
    const QByteArray content = randomBytes(400000);
    writePhoneFile(QStringLiteral("User/Documents/QQ.db"), content);
    // The phone goes away partway through the read, so readWhole must return an error. What it did
    // get must be an exact prefix of the file.
    connect({QStringLiteral("--detach-after"), QStringLiteral("150000")});
    QByteArray read;
    const uint32_t result = readWhole(conn_, "/User/Documents/QQ.db", &read);
    EXPECT_NE(result, 0u);
    EXPECT_LT(read.size(), content.size());
    EXPECT_EQ(read, content.left(read.size()));

    // Event 0 is the arrival seen by startAndWaitForPhone; the second event must be the disconnect
    // for the same device record.
    ASSERT_TRUE(log_->waitFor(2));
    EXPECT_EQ(log_->events()[1].msg, static_cast<uint32_t>(ADNCI_MSG_DISCONNECTED));
    EXPECT_EQ(log_->events()[1].dev, dev_);
    uint64_t handle = 0;
    // With the phone gone, a file open, a value read and a reconnect all fail, yet Disconnect on
    // the record still succeeds.
    EXPECT_NE(AFCFileRefOpen(conn_, "/User/Documents/QQ.db", 2, 0, &handle), 0u);
    EXPECT_EQ(copyValue(dev_, "DeviceName"), "") << "the lockdown connection went with the phone";
    EXPECT_EQ(AMDeviceDisconnect(dev_), kAMDSuccess);
    EXPECT_EQ(AMDeviceConnect(dev_), kAMDDeviceDisconnectedError);
}
