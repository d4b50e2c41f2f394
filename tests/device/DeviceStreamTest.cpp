// The device file streams against fakephone: reading in pieces, writing, the error
// messages, seeking and closing.
#include "DeviceTestBase.h"
#include "device/AMobileDeviceFileStream.h"
#include "device/AMoblieDeviceFuncModule.h"

#include <QDir>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <functional>
#include <stdexcept>

using namespace testsupport;

namespace {

// Random content, so a read that repeats, skips or reorders pieces cannot match by chance.
QByteArray randomBytes(int size)
{
    QByteArray bytes(size, '\0');
    for (char& c : bytes)
        c = static_cast<char>(QRandomGenerator::global()->bounded(256));
    return bytes;
}

// The message of the error `call` raises, or "no error".
std::string raised(const std::function<void()>& call)
{
    // Only std::runtime_error is caught. Any other exception leaves the helper and fails the test.
    try {
        call();
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "no error";
}

class DeviceStreamTest : public DeviceTest {
protected:
    void connect(const QStringList& extra = {})
    {
        ASSERT_TRUE(startModule(extra));
        device_ = waitForDevice();
        ASSERT_NE(device_, nullptr);
        ASSERT_TRUE(device_->Connected());
    }
    TAMoblieDevice* device_ = nullptr;
};

}  // namespace

TEST(HexCodeTest, CodesAreEightUpperCaseDigits)
{
    // The code is zero-padded to eight upper-case hex digits. 3892314113 equals 0xE8000001.
    EXPECT_EQ(hexCode(5), QStringLiteral("00000005"));
    EXPECT_EQ(hexCode(3892314113u), QStringLiteral("E8000001"));
    EXPECT_EQ(hexCode(0), QStringLiteral("00000000"));
    EXPECT_EQ(hexCode(0xABCDEFu), QStringLiteral("00ABCDEF"));
}

TEST_F(DeviceStreamTest, ReadsAFileInThePiecesAskedForWithProgress)
{
    // 61440 × 2 + 1000 = 123880 bytes, so the reads return two full pieces and then a short one of
    // 1000.
    const QByteArray content = randomBytes(61440 * 2 + 1000);
    writePhoneFile(QStringLiteral("User/QQ.db"), content);
    connect();
    // Mode 2 opens for reading, mode 3 for writing, and mode 1 for neither, as the misuse cases
    // show.
    TAMobileDeviceFileStream stream(device_, QStringLiteral("/User/QQ.db"), 2);
    EXPECT_EQ(stream.OpenResult(), 0u);
    EXPECT_NE(stream.Handle(), 0u);
    std::vector<uint32_t> steps;
    stream.setOnProgressStep([&](TAMobileDeviceHandleStream* sender, uint32_t step) {
        EXPECT_EQ(sender, &stream);
        steps.push_back(step);
    });
    stream.SetPosition(0);
    QByteArray read;
    QByteArray piece(61440, '\0');
    // Read returns 0 at the end of the file, which ends the loop. That last empty read also
    // reports a progress step of 0, giving the four expected steps.
    for (;;) {
        const int32_t got = stream.Read(piece.data(), piece.size());
        if (got == 0)
            break;
        read.append(piece.constData(), got);
    }
    EXPECT_EQ(read, content);
    EXPECT_EQ(steps, (std::vector<uint32_t>{61440, 61440, 1000, 0}));
}

TEST_F(DeviceStreamTest, WritesAFile)
{
    ASSERT_TRUE(QDir().mkpath(phonePath(QStringLiteral("User"))));
    connect();
    {
        // The stream lives in an inner block, so it is destroyed before the phone file is read
        // back.
        TAMobileDeviceFileStream stream(device_, QStringLiteral("/User/out.txt"), 3);
        uint32_t progressed = 0;
        stream.setOnProgressStep([&](TAMobileDeviceHandleStream*, uint32_t step) { progressed += step; });
        EXPECT_EQ(stream.Write("hello ", 6), 6);
        EXPECT_EQ(stream.Write("phone", 5), 5);
        EXPECT_EQ(stream.LastErrCode(), 0);
        // Each Write reports its own byte count as a step, so 6 + 5 gives 11.
        EXPECT_EQ(progressed, 11u);
    }
    EXPECT_EQ(readPhoneFile(QStringLiteral("User/out.txt")), QByteArray("hello phone"));
}

TEST_F(DeviceStreamTest, MisuseRaisesTheStreamMessages)
{
    writePhoneFile(QStringLiteral("User/a.txt"), "abc");
    connect();
    TAMobileDeviceFileStream reading(device_, QStringLiteral("/User/a.txt"), 2);
    TAMobileDeviceFileStream writing(device_, QStringLiteral("/User/b.txt"), 3);
    TAMobileDeviceFileStream neither(device_, QStringLiteral("/User/a.txt"), 1);
    int events = 0;
    reading.setOnProgressStep([&](TAMobileDeviceHandleStream*, uint32_t) { ++events; });
    char buffer[8];
    struct Case {
        const char* what;
        std::function<void()> call;
        const char* message;
    };
    // Every misuse raises before any library call. No progress event fires, and the reading stream
    // still returns all 3 bytes of a.txt when asked for 8. A mode 1 stream is refused both ways,
    // each with the other direction's message.
    const Case cases[] = {
        {"write on a read stream", [&] { reading.Write("x", 1); }, "Stream open for read only"},
        {"read on a write stream", [&] { writing.Read(buffer, 1); }, "Stream open for write only"},
        {"read with count 0", [&] { reading.Read(buffer, 0); }, "Stream Read Count error"},
        {"read with a negative count", [&] { reading.Read(buffer, -5); }, "Stream Read Count error"},
        {"read on a mode 1 stream", [&] { neither.Read(buffer, 1); }, "Stream open for write only"},
        {"write on a mode 1 stream", [&] { neither.Write("x", 1); }, "Stream open for read only"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(raised(c.call), c.message) << c.what;
    EXPECT_EQ(events, 0) << "no library call was made";
    EXPECT_EQ(reading.Read(buffer, 8), 3) << "the stream still works";
}

TEST_F(DeviceStreamTest, AnOpenThePhoneRefusesRaisesWithItsCode)
{
    writePhoneFile(QStringLiteral("User/locked.db"), "x");
    connect({QStringLiteral("--refuse"), QStringLiteral("/User/locked.db")});
    // The constructor raises with the phone's result shown through hexCode. A missing folder gives
    // a different code than a refused open.
    EXPECT_EQ(raised([&] { TAMobileDeviceFileStream s(device_, QStringLiteral("/User/locked.db"), 2); }),
              "AFCFileRefOpen failed with error 0x0000000A");
    EXPECT_EQ(raised([&] { TAMobileDeviceFileStream s(device_, QStringLiteral("/User/none/x.db"), 2); }),
              "AFCFileRefOpen failed with error 0x00000008");
}

TEST_F(DeviceStreamTest, AReadThatFailsRaisesWithTheCodeAndLeavesTheStreamClosable)
{
    writePhoneFile(QStringLiteral("User/QQ.db"), randomBytes(300000));
    connect({QStringLiteral("--detach-after"), QStringLiteral("100000")});
    TAMobileDeviceFileStream stream(device_, QStringLiteral("/User/QQ.db"), 2);
    QByteArray piece(61440, '\0');
    // Ten reads of 61440 bytes ask for more than the file's 300000. A stream that kept working
    // would reach the end and return 0, so the test needs a raise instead. The code is not fixed,
    // so only its eight-digit form is checked.
    std::string message = raised([&] {
        for (int i = 0; i < 10; ++i)
            stream.Read(piece.data(), piece.size());
    });
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^AFCFileRefRead error = 0x[0-9A-F]{8}$"))
                    .match(QString::fromStdString(message))
                    .hasMatch())
        << message;
    EXPECT_NE(stream.LastErrCode(), 0);
}

TEST_F(DeviceStreamTest, SeekCountsFromTheOriginAndSizeKeepsThePosition)
{
    const QByteArray content = randomBytes(1000);
    writePhoneFile(QStringLiteral("User/f.bin"), content);
    connect();
    TAMobileDeviceFileStream stream(device_, QStringLiteral("/User/f.bin"), 2);
    char buffer[100];
    ASSERT_EQ(stream.Read(buffer, 10), 10);
    EXPECT_EQ(stream.Size(), 1000);
    EXPECT_EQ(stream.Position(), 10) << "Size leaves the position where it was";
    // Seek returns the new position. From the end, 1000 − 100 gives 900. After reading 100 bytes
    // the position is 1000, so −50 from the current position gives 950.
    EXPECT_EQ(stream.Seek(-100, soEnd), 900);
    ASSERT_EQ(stream.Read(buffer, 100), 100);
    EXPECT_EQ(QByteArray(buffer, 100), content.right(100));
    EXPECT_EQ(stream.Seek(-50, soCurrent), 950);
    EXPECT_EQ(stream.Seek(5, soBeginning), 5);
    stream.SetPosition(0);
    ASSERT_EQ(stream.Read(buffer, 4), 4);
    EXPECT_EQ(QByteArray(buffer, 4), content.left(4));
    // A seek before the start returns −1 and records a nonzero error in LastErrCode.
    EXPECT_EQ(stream.Seek(-1, soBeginning), -1) << "before the start";
    EXPECT_NE(stream.LastErrCode(), 0);
    // One code for the stream: the open's result gives way to the last operation's.
    EXPECT_EQ(stream.OpenResult(), static_cast<uint32_t>(stream.LastErrCode()));
}

TEST_F(DeviceStreamTest, SetSizeCutsTheFile)
{
    writePhoneFile(QStringLiteral("User/f.bin"), "0123456789");
    connect();
    {
        TAMobileDeviceFileStream stream(device_, QStringLiteral("/User/f.bin"), 3);
        // Mode 3 on an existing file writes "abcdef" over the start. SetSize(4) then cuts the file
        // to "abcd".
        stream.Write("abcdef", 6);
        stream.SetSize(int32_t{4});
        EXPECT_EQ(stream.LastErrCode(), 0);
        // 5000000000 is refused with an error, and the file stays at 4 bytes.
        stream.SetSize(int64_t{5000000000});
        EXPECT_NE(stream.LastErrCode(), 0) << "more than the library can take is refused, not cut";
    }
    EXPECT_EQ(readPhoneFile(QStringLiteral("User/f.bin")), QByteArray("abcd"));
}

TEST_F(DeviceStreamTest, DestroyingTheStreamClosesItsHandleOnce)
{
    writePhoneFile(QStringLiteral("User/a.txt"), "abc");
    connect();
    uint64_t handle = 0;
    {
        TAMobileDeviceFileStream stream(device_, QStringLiteral("/User/a.txt"), 2);
        handle = stream.Handle();
    }
    // After destruction the handle is already closed, so closing it again through the library
    // fails.
    EXPECT_NE(MobileDeviceFuncs->lpf_AFCFileRefClose(device_->AFConnection(), handle), 0u)
        << "the phone no longer knows the handle";

    TAMobileDeviceFileStream outliving(device_, QStringLiteral("/User/a.txt"), 2);
    // A stream that outlives DisConnect raises on Read with the library's code.
    ASSERT_TRUE(device_->DisConnect());
    char buffer[4];
    EXPECT_EQ(raised([&] { outliving.Read(buffer, 4); }), "AFCFileRefRead error = 0x00000007")
        << "the disconnected device's connection is refused by the library";
}
