// fakephone's file service over the phone folder, driven by libimobiledevice's AFC client.
#include "FakePhoneTestBase.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cstring>
#include <map>
#include <unistd.h>
#include <vector>

using namespace testsupport;

namespace {

const std::string kUdid1 = fakePhoneUdid(1).toStdString();

// Entry names in the order the service sent them, with the AFC status written to *error. On
// failure names stays null, so the loop adds nothing and an empty vector comes back.
std::vector<std::string> listing(afc_client_t afc, const char* path, afc_error_t* error)
{
    char** names = nullptr;
    *error = afc_read_directory(afc, path, &names);
    std::vector<std::string> out;
    for (size_t i = 0; names && names[i]; ++i)
        out.push_back(names[i]);
    afc_dictionary_free(names);
    return out;
}

// The reply is a flat, null-terminated list of alternating key and value, e.g.
// {"st_size","5","st_ifmt","S_IFREG",null} gives two entries. Stepping by two and stopping at the
// first null also drops a key that has no value.
std::map<std::string, std::string> info(afc_client_t afc, const char* path, afc_error_t* error)
{
    char** pairs = nullptr;
    *error = afc_get_file_info(afc, path, &pairs);
    std::map<std::string, std::string> out;
    for (size_t i = 0; pairs && pairs[i] && pairs[i + 1]; i += 2)
        out[pairs[i]] = pairs[i + 1];
    afc_dictionary_free(pairs);
    return out;
}

// Every byte value 0..255 can appear, so a piece read at a wrong offset or joined in the wrong
// order shows up as a mismatch.
QByteArray randomBytes(int size)
{
    QByteArray bytes(size, '\0');
    for (char& c : bytes)
        c = static_cast<char>(QRandomGenerator::global()->bounded(256));
    return bytes;
}

}  // namespace

// Fixture that starts the fake phone and opens one AFC client on it; tests reach the service
// through client_.afc. Because ASSERT_* inside openClient returns only from openClient, callers
// can't rely on it to stop the test.
class AfcServiceTest : public FakePhoneTest {
protected:
    // The default service is afc2, which sees the whole phone folder; the stock com.apple.afc sees
    // only the Media folder (see TheStockServiceSeesOnlyTheMediaFolder). `extra` is passed to the
    // phone's command line.
    void openClient(const QStringList& extra = {}, const char* service = "com.apple.afc2")
    {
        ASSERT_TRUE(startPhone(extra));
        ASSERT_EQ(client_.open(kUdid1, service), "");
    }
    PhoneClient client_;
};

// b.txt is written before a.txt, yet a.txt is expected first. Entries are sorted by name, not by
// creation, after "." and "..", and folders sort among the files.
TEST_F(AfcServiceTest, ListsAFolderWithDotEntriesThenNamesInOrder)
{
    writePhoneFile(QStringLiteral("User/b.txt"), "b");
    writePhoneFile(QStringLiteral("User/a.txt"), "a");
    ASSERT_TRUE(QDir().mkpath(phonePath(QStringLiteral("User/sub"))));
    openClient();
    afc_error_t e;
    EXPECT_EQ(listing(client_.afc, "/User", &e), (std::vector<std::string>{".", "..", "a.txt", "b.txt", "sub"}));
    EXPECT_EQ(e, AFC_E_SUCCESS);
    // Only the status matters here; the empty result is thrown away.
    listing(client_.afc, "/User/missing", &e);
    EXPECT_EQ(e, AFC_E_OBJECT_NOT_FOUND);
}

TEST_F(AfcServiceTest, FileInfoGivesSizeKindLinkCountAndLinkTarget)
{
    writePhoneFile(QStringLiteral("User/five.txt"), "12345");
    ASSERT_TRUE(QDir().mkpath(phonePath(QStringLiteral("User/folder"))));
    // The link target is relative, so LinkTarget should come back as the text given here,
    // "folder", not a resolved path.
    ASSERT_EQ(symlink("folder", phonePath(QStringLiteral("User/link")).toUtf8().constData()), 0);
    openClient();
    // A null ifmt skips all attribute checks, as for a missing path. A null size skips only the
    // size, since folder and link sizes aren't fixed.
    struct Case {
        const char* path;
        afc_error_t error;
        const char* ifmt;
        const char* size;
    };
    const Case cases[] = {
        {"/User/five.txt", AFC_E_SUCCESS, "S_IFREG", "5"},
        {"/User/folder", AFC_E_SUCCESS, "S_IFDIR", nullptr},
        {"/User/link", AFC_E_SUCCESS, "S_IFLNK", nullptr},
        {"/User/none", AFC_E_OBJECT_NOT_FOUND, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        afc_error_t e;
        auto pairs = info(client_.afc, c.path, &e);
        EXPECT_EQ(e, c.error) << c.path;
        if (c.ifmt) {
            EXPECT_EQ(pairs["st_ifmt"], c.ifmt) << c.path;
            EXPECT_FALSE(pairs["st_nlink"].empty()) << c.path;
            EXPECT_FALSE(pairs["st_mtime"].empty()) << c.path;
        }
        if (c.size) {
            EXPECT_EQ(pairs["st_size"], c.size) << c.path;
        }
    }
    afc_error_t e;
    EXPECT_EQ(info(client_.afc, "/User/link", &e)["LinkTarget"], "folder");
}

// Model is a fixed string. The total must be positive. Free bytes may be zero, so that value and
// the block size are only required to be present.
TEST_F(AfcServiceTest, DeviceInfoNamesTheModelAndTheSpace)
{
    openClient();
    char** pairs = nullptr;
    ASSERT_EQ(afc_get_device_info(client_.afc, &pairs), AFC_E_SUCCESS);
    std::map<std::string, std::string> values;
    // Same key/value walk as info().
    for (size_t i = 0; pairs && pairs[i] && pairs[i + 1]; i += 2)
        values[pairs[i]] = pairs[i + 1];
    afc_dictionary_free(pairs);
    EXPECT_EQ(values["Model"], "iPhone10,3");
    EXPECT_GT(std::stoull(values["FSTotalBytes"]), 0u);
    EXPECT_FALSE(values["FSFreeBytes"].empty());
    EXPECT_FALSE(values["FSBlockSize"].empty());
}

// Five MiB against piece sizes that don't divide it evenly. 1000 leaves a last piece of 880 bytes,
// and 4 MiB gives one full piece then a 1 MiB tail.
TEST_F(AfcServiceTest, ReadsAFileWholeInPiecesOfAnySize)
{
    const QByteArray content = randomBytes(5 << 20);
    writePhoneFile(QStringLiteral("var/mobile/big.bin"), content);
    writePhoneFile(QStringLiteral("var/mobile/empty.bin"), QByteArray());
    openClient();
    // Pieces far larger than a socket buffer arrive in several receives.
    for (uint32_t piece : {1000u, 61440u, 1u << 20, 4u << 20}) {
        QByteArray read;
        EXPECT_EQ(readWholeFile(client_.afc, "/var/mobile/big.bin", &read, piece), AFC_E_SUCCESS) << piece;
        EXPECT_EQ(read, content) << piece;
    }
    // The buffer starts non-empty, so isEmpty afterwards shows that a zero-length file leaves it
    // cleared rather than untouched.
    QByteArray empty("x");
    EXPECT_EQ(readWholeFile(client_.afc, "/var/mobile/empty.bin", &empty), AFC_E_SUCCESS);
    EXPECT_TRUE(empty.isEmpty());
}

// Trace: "hello world" is 11 bytes. Seek to 6 and tell gives 6. Writing "there" over "world" gives
// "hello there". Seeking -5 from the end lands at 6 again, so the read returns "there". Truncating
// to 5 leaves "hello".
TEST_F(AfcServiceTest, WritesSeeksTellsAndSetsTheSize)
{
    openClient();
    ASSERT_EQ(writeWholeFile(client_.afc, "/note.txt", "hello world"), AFC_E_SUCCESS);
    EXPECT_EQ(readPhoneFile(QStringLiteral("note.txt")), QByteArray("hello world"));

    uint64_t handle = 0;
    ASSERT_EQ(afc_file_open(client_.afc, "/note.txt", AFC_FOPEN_RW, &handle), AFC_E_SUCCESS);
    EXPECT_EQ(afc_file_seek(client_.afc, handle, 6, SEEK_SET), AFC_E_SUCCESS);
    uint64_t at = 0;
    EXPECT_EQ(afc_file_tell(client_.afc, handle, &at), AFC_E_SUCCESS);
    EXPECT_EQ(at, 6u);
    uint32_t written = 0;
    EXPECT_EQ(afc_file_write(client_.afc, handle, "there", 5, &written), AFC_E_SUCCESS);
    EXPECT_EQ(afc_file_seek(client_.afc, handle, -5, SEEK_END), AFC_E_SUCCESS);
    char buffer[16] = {};
    uint32_t got = 0;
    EXPECT_EQ(afc_file_read(client_.afc, handle, buffer, sizeof buffer, &got), AFC_E_SUCCESS);
    EXPECT_EQ(std::string(buffer, got), "there");
    EXPECT_EQ(afc_file_truncate(client_.afc, handle, 5), AFC_E_SUCCESS);
    EXPECT_EQ(afc_file_close(client_.afc, handle), AFC_E_SUCCESS);
    EXPECT_EQ(readPhoneFile(QStringLiteral("note.txt")), QByteArray("hello"));
    // A second close of the same handle is rejected with AFC_E_INVALID_ARG.
    EXPECT_EQ(afc_file_close(client_.afc, handle), AFC_E_INVALID_ARG) << "a handle closes once";
}

// A missing file opened read-only reports not found, and a folder reports is-a-directory.
TEST_F(AfcServiceTest, OpenModesFollowThePhonesRules)
{
    ASSERT_TRUE(QDir().mkpath(phonePath(QStringLiteral("folder"))));
    openClient();
    uint64_t handle = 0;
    EXPECT_EQ(afc_file_open(client_.afc, "/missing.txt", AFC_FOPEN_RDONLY, &handle), AFC_E_OBJECT_NOT_FOUND);
    EXPECT_EQ(afc_file_open(client_.afc, "/folder", AFC_FOPEN_RDONLY, &handle), AFC_E_OBJECT_IS_DIR);
    // r+ creates a missing file, as O_RDWR | O_CREAT does on the phone.
    ASSERT_EQ(afc_file_open(client_.afc, "/made.txt", AFC_FOPEN_RW, &handle), AFC_E_SUCCESS);
    // Zero is never handed out as a handle.
    EXPECT_NE(handle, 0u);
    afc_file_close(client_.afc, handle);
    EXPECT_TRUE(QFileInfo::exists(phonePath(QStringLiteral("made.txt"))));
}

TEST_F(AfcServiceTest, MakesRenamesAndRemovesEntries)
{
    openClient();
    // One call makes a, b and c together, as the isDir check below shows.
    EXPECT_EQ(afc_make_directory(client_.afc, "/a/b/c"), AFC_E_SUCCESS);
    EXPECT_TRUE(QFileInfo(phonePath(QStringLiteral("a/b/c"))).isDir());
    ASSERT_EQ(writeWholeFile(client_.afc, "/a/b/c/f.txt", "x"), AFC_E_SUCCESS);
    // Renaming a folder carries its contents with it.
    EXPECT_EQ(afc_rename_path(client_.afc, "/a/b/c", "/a/d"), AFC_E_SUCCESS);
    EXPECT_EQ(readPhoneFile(QStringLiteral("a/d/f.txt")), QByteArray("x"));
    // A non-empty folder can't be removed. After its file goes it can, and a second removal
    // reports not found.
    EXPECT_EQ(afc_remove_path(client_.afc, "/a/d"), AFC_E_DIR_NOT_EMPTY);
    EXPECT_EQ(afc_remove_path(client_.afc, "/a/d/f.txt"), AFC_E_SUCCESS);
    EXPECT_EQ(afc_remove_path(client_.afc, "/a/d"), AFC_E_SUCCESS);
    EXPECT_EQ(afc_remove_path(client_.afc, "/a/d"), AFC_E_OBJECT_NOT_FOUND);
    EXPECT_FALSE(QFileInfo::exists(phonePath(QStringLiteral("a/d"))));
    EXPECT_EQ(afc_rename_path(client_.afc, "/nothing", "/else"), AFC_E_OBJECT_NOT_FOUND);
}

TEST_F(AfcServiceTest, RefusesToOpenTheRefusedFileOnly)
{
    writePhoneFile(QStringLiteral("User/secret.db"), "s");
    writePhoneFile(QStringLiteral("User/open.db"), "o");
    openClient({QStringLiteral("--refuse"), QStringLiteral("/User/secret.db")});
    uint64_t handle = 0;
    // Each spelling normalizes to the refused path, so the check is made on the resolved path, not
    // the text sent.
    for (const char* path : {"/User/secret.db", "/User/./secret.db", "/User/x/../secret.db"})
        EXPECT_EQ(afc_file_open(client_.afc, path, AFC_FOPEN_RW, &handle), AFC_E_PERM_DENIED) << path;
    QByteArray read;
    EXPECT_EQ(readWholeFile(client_.afc, "/User/open.db", &read), AFC_E_SUCCESS);
    EXPECT_EQ(read, QByteArray("o"));
    afc_error_t e;
    // The refusal covers opening only; file info still answers, with a size of "1".
    EXPECT_EQ(info(client_.afc, "/User/secret.db", &e)["st_size"], "1") << "only opening is refused";
}

// With --no-afc2 the stock service's root is private/var/mobile/Media. The listing shows only
// DCIM, and User/hidden.txt can't be reached.
TEST_F(AfcServiceTest, TheStockServiceSeesOnlyTheMediaFolder)
{
    writePhoneFile(QStringLiteral("private/var/mobile/Media/DCIM/p.jpg"), "jpg");
    writePhoneFile(QStringLiteral("User/hidden.txt"), "h");
    openClient({QStringLiteral("--no-afc2")}, "com.apple.afc");
    afc_error_t e;
    EXPECT_EQ(listing(client_.afc, "/", &e), (std::vector<std::string>{".", "..", "DCIM"}));
    QByteArray read;
    EXPECT_EQ(readWholeFile(client_.afc, "/DCIM/p.jpg", &read), AFC_E_SUCCESS);
    EXPECT_EQ(read, QByteArray("jpg"));
    EXPECT_EQ(readWholeFile(client_.afc, "/User/hidden.txt", &read), AFC_E_OBJECT_NOT_FOUND);
}

namespace {

// Builds a raw AFC packet: the 8-byte magic, then four 64-bit little-endian fields (entire length,
// this length, packet number, operation), then `head`. For head "/a.txt\0" both lengths are
// 40+7=47, and the loop writes 47 as 0x2F followed by seven zero bytes.
std::string afcPacket(uint64_t packet, uint64_t operation, const std::string& head)
{
    std::string out(40, '\0');
    const uint64_t fields[4] = {40 + head.size(), 40 + head.size(), packet, operation};
    memcpy(&out[0], "CFA6LPAA", 8);
    for (int f = 0; f < 4; ++f)
        for (int i = 0; i < 8; ++i)
            out[8 + 8 * f + i] = static_cast<char>(fields[f] >> (8 * i));
    return out + head;
}

// The packet number of the next reply on `conn`, its payload skipped; -1 on failure.
int64_t nextReplyPacket(idevice_connection_t conn)
{
    unsigned char header[40];
    uint32_t got = 0;
    // Waits up to 5 s for the whole 40-byte header; a short header counts as failure.
    if (idevice_connection_receive_timeout(conn, reinterpret_cast<char*>(header), 40, &got, 5000) != IDEVICE_E_SUCCESS
        || got != 40)
        return -1;
    uint64_t entire = 0;
    uint64_t packet = 0;
    // Little-endian decode, high byte first: the entire length sits at offset 8 and the packet
    // number at offset 24.
    for (int i = 7; i >= 0; --i) {
        entire = (entire << 8) | header[8 + i];
        packet = (packet << 8) | header[24 + i];
    }
    std::string rest(entire - 40, '\0');
    // The payload may arrive over several receives. A receive of zero bytes ends with failure
    // instead of looping on the same offset.
    for (size_t done = 0; done < rest.size(); done += got)
        if (idevice_connection_receive_timeout(conn, &rest[done], static_cast<uint32_t>(rest.size() - done), &got, 5000)
                != IDEVICE_E_SUCCESS
            || got == 0)
            return -1;
    return static_cast<int64_t>(packet);
}

}  // namespace

// With --swap-replies, two requests sent together are answered last first; alone, a
// request is answered at once.
TEST_F(AfcServiceTest, SwapRepliesAnswersTwoWaitingRequestsInTheOppositeOrder)
{
    writePhoneFile(QStringLiteral("a.txt"), "a");
    ASSERT_TRUE(startPhone({QStringLiteral("--swap-replies")}));
    // This client serves only for its device and lockdown handles. A raw afc2 connection is opened
    // beside it, so both requests can go out in one send and replies can be matched by packet
    // number.
    PhoneClient client;
    ASSERT_EQ(client.open(kUdid1, "com.apple.afc"), "");
    lockdownd_service_descriptor_t descriptor = nullptr;
    ASSERT_EQ(lockdownd_start_service(client.lockdown, "com.apple.afc2", &descriptor), LOCKDOWN_E_SUCCESS);
    idevice_connection_t conn = nullptr;
    ASSERT_EQ(idevice_connect(client.device, descriptor->port, &conn), IDEVICE_E_SUCCESS);
    // Only the port is needed once connected.
    lockdownd_service_descriptor_free(descriptor);

    const std::string two =
        afcPacket(7, 0xA, std::string("/a.txt") + '\0') + afcPacket(8, 0x3, std::string("/") + '\0');
    uint32_t sent = 0;
    ASSERT_EQ(idevice_connection_send(conn, two.data(), static_cast<uint32_t>(two.size()), &sent), IDEVICE_E_SUCCESS);
    // The whole buffer must go out, so both requests are waiting at the phone together.
    ASSERT_EQ(sent, two.size());
    // Packet 8 was sent second but is answered first.
    EXPECT_EQ(nextReplyPacket(conn), 8);
    EXPECT_EQ(nextReplyPacket(conn), 7);

    const std::string one = afcPacket(9, 0xA, std::string("/a.txt") + '\0');
    ASSERT_EQ(idevice_connection_send(conn, one.data(), static_cast<uint32_t>(one.size()), &sent), IDEVICE_E_SUCCESS);
    // A lone request is answered without being held back for a partner.
    EXPECT_EQ(nextReplyPacket(conn), 9);
    idevice_disconnect(conn);
}
