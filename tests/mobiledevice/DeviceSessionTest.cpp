// Connecting through the library: pairing, session, services, values, and the calls
// made in the wrong state.
#include "MobileDeviceTestBase.h"

using namespace testsupport;

namespace {
// What lockdownd's "InvalidService" becomes.
constexpr uint32_t kInvalidService = kAMDLockdownErrorBase + static_cast<uint32_t>(-LOCKDOWN_E_INVALID_SERVICE);
}  // namespace

// Runs the viewer's full connect sequence on a fresh fake phone and expects every step to succeed:
// afc2 is present, so the phone counts as jailbroken and an AFC connection is open.
TEST_F(MobileDeviceTest, ConnectsLikeTheViewerAndReadsTheSixteenDetails)
{
    am_device* dev = startAndWaitForPhone();
    ASSERT_NE(dev, nullptr);
    const ConnectResult r = connectLikeTheViewer(dev);
    EXPECT_EQ(r.connect, kAMDSuccess);
    EXPECT_NE(r.paired, 0);
    EXPECT_EQ(r.validate, kAMDSuccess);
    EXPECT_EQ(r.session, kAMDSuccess);
    EXPECT_EQ(r.afc2, kAMDSuccess);
    EXPECT_TRUE(r.jailbroken);
    EXPECT_EQ(r.open, 0u);
    EXPECT_NE(r.conn, nullptr);

    // Read in the viewer's order: UniqueDeviceID fifth.
    const std::pair<const char*, std::string> details[] = {
        {"DeviceName", "Chatvane Test Phone"},
        {"DeviceClass", "iPhone"},
        {"ProductType", "iPhone10,3"},
        {"ProductVersion", "12.4.1"},
        {"UniqueDeviceID", fakePhoneUdid(1).toStdString()},
        {"SerialNumber", "F2LCV0000001"},
        {"ActivationState", "Activated"},
        {"BasebandVersion", "5.70.01"},
        {"BuildVersion", "16G102"},
        {"FirmwareVersion", "iBoot-4513.270.2"},
        {"InternationalMobileEquipmentIdentity", "356000000000001"},
        {"IntegratedCircuitCardIdentity", "8986000000000000001"},
        {"InternationalMobileSubscriberIdentity", "460000000000001"},
        {"ModelNumber", "MQA52"},
        {"PhoneNumber", "+86 138 0000 0001"},
        {"SIMStatus", "kCTSIMSupportSIMStatusReady"},
    };
    // The streamed key name shows which of the sixteen values failed to match.
    for (const auto& kv : details)
        EXPECT_EQ(copyValue(dev, kv.first), kv.second) << kv.first;
    // An unknown key yields no value, which copyValue reports as an empty string.
    EXPECT_EQ(copyValue(dev, "NoSuchKey"), "");
    EXPECT_EQ(AMDeviceStopSession(dev), kAMDSuccess);
    EXPECT_EQ(AMDeviceDisconnect(dev), kAMDSuccess);
}

// The photo is written under private/var/mobile/Media and read back as /DCIM/a.jpg, so the stock
// service must serve the Media folder as its root. The afc2 attempt must fail with the mapped
// InvalidService code, not with some other failure.
TEST_F(MobileDeviceTest, APhoneWithoutAfc2FallsBackToTheStockService)
{
    writePhoneFile(QStringLiteral("private/var/mobile/Media/DCIM/a.jpg"), "jpg");
    am_device* dev = startAndWaitForPhone({QStringLiteral("--no-afc2")});
    ASSERT_NE(dev, nullptr);
    const ConnectResult r = connectLikeTheViewer(dev);
    EXPECT_EQ(r.afc2, kInvalidService);
    EXPECT_NE(r.afc2, 1u) << "1 is reserved for the viewer's own failure test";
    EXPECT_EQ(r.afc, kAMDSuccess);
    EXPECT_FALSE(r.jailbroken);
    ASSERT_EQ(r.open, 0u);
    QByteArray read;
    EXPECT_EQ(readWhole(r.conn, "/DCIM/a.jpg", &read), 0u);
    EXPECT_EQ(read, QByteArray("jpg"));
}

// Right after Connect a stop succeeds, and a second stop finds no active session. While stopped,
// values read empty and services are refused; a new StartSession restores both.
TEST_F(MobileDeviceTest, ASessionCanBeStoppedAndStartedAgain)
{
    am_device* dev = startAndWaitForPhone();
    ASSERT_NE(dev, nullptr);
    ASSERT_EQ(AMDeviceConnect(dev), kAMDSuccess);
    EXPECT_EQ(AMDeviceStopSession(dev), kAMDSuccess);
    EXPECT_EQ(AMDeviceStopSession(dev), kAMDSessionInactiveError);
    EXPECT_EQ(copyValue(dev, "DeviceName"), "") << "values are read inside a session only";
    afc_connection* service = nullptr;
    CFStringRef name = cfString("com.apple.afc2");
    EXPECT_EQ(AMDeviceStartService(dev, name, &service, nullptr), kAMDSessionInactiveError);
    EXPECT_EQ(AMDeviceStartSession(dev), kAMDSuccess);
    EXPECT_EQ(AMDeviceStartService(dev, name, &service, nullptr), kAMDSuccess);
    EXPECT_EQ(copyValue(dev, "DeviceName"), "Chatvane Test Phone");
    CFRelease(name);
    // The afc2 service started above is still open here, and Disconnect is expected to succeed
    // with it.
    EXPECT_EQ(AMDeviceDisconnect(dev), kAMDSuccess);
}

TEST_F(MobileDeviceTest, CallsOutOfOrderFailWithCodesAndStaleHandlesAreRejected)
{
    am_device* dev = startAndWaitForPhone();
    ASSERT_NE(dev, nullptr);
    CFStringRef name = cfString("com.apple.afc2");
    afc_connection* service = nullptr;
    // Before Connect, the service, pairing and session calls return NotConnected, and a value read
    // comes back empty.
    EXPECT_EQ(AMDeviceStartService(dev, name, &service, nullptr), kAMDNotConnectedError);
    EXPECT_EQ(AMDeviceValidatePairing(dev), kAMDNotConnectedError);
    EXPECT_EQ(AMDeviceStartSession(dev), kAMDNotConnectedError);
    EXPECT_EQ(copyValue(dev, "DeviceName"), "");

    const ConnectResult r = connectLikeTheViewer(dev);
    ASSERT_EQ(r.open, 0u);
    // After Disconnect, both the AFC connection and the service handle in r are stale. Each call
    // on them must return AFC_E_INVALID_ARG rather than touch closed state.
    EXPECT_EQ(AMDeviceDisconnect(dev), kAMDSuccess);
    // The services of a disconnected device are closed; their handles fail, never crash.
    uint64_t handle = 0;
    EXPECT_EQ(AFCFileRefOpen(r.conn, "/x", 2, 0, &handle), static_cast<uint32_t>(AFC_E_INVALID_ARG));
    afc_connection* again = nullptr;
    EXPECT_EQ(AFCConnectionOpen(r.service, 0, &again), static_cast<uint32_t>(AFC_E_INVALID_ARG));
    EXPECT_EQ(AFCConnectionClose(r.conn), static_cast<uint32_t>(AFC_E_INVALID_ARG));

    // And the device connects again.
    const ConnectResult second = connectLikeTheViewer(dev);
    // The same am_device record goes through a second full connect, so Disconnect must leave it
    // reusable.
    EXPECT_EQ(second.connect, kAMDSuccess);
    EXPECT_EQ(second.open, 0u);
    EXPECT_EQ(AFCConnectionClose(second.conn), 0u);
    CFRelease(name);
    // The result is not checked because this is only cleanup.
    AMDeviceDisconnect(dev);
}

// A plain TEST without the fixture, so no phone is running. The zero-filled am_device is built
// here and was never handed out by the library. Each device call must refuse it, IsPaired must
// report 0, and CopyValue must return null.
TEST(DeviceArgumentsTest, UnknownRecordsAndNamesAreRefused)
{
    am_device notFromTheLibrary{};
    EXPECT_EQ(AMDeviceConnect(nullptr), kAMDInvalidArgumentError);
    EXPECT_EQ(AMDeviceConnect(&notFromTheLibrary), kAMDInvalidArgumentError);
    EXPECT_EQ(AMDeviceDisconnect(&notFromTheLibrary), kAMDInvalidArgumentError);
    EXPECT_EQ(AMDeviceIsPaired(&notFromTheLibrary), 0);
    EXPECT_EQ(AMDeviceStartSession(&notFromTheLibrary), kAMDInvalidArgumentError);
    afc_connection* service = nullptr;
    EXPECT_EQ(AMDeviceStartService(&notFromTheLibrary, nullptr, &service, nullptr), kAMDInvalidArgumentError);
    EXPECT_EQ(AMDeviceCopyValue(&notFromTheLibrary, 0, nullptr), nullptr);
    // TransferApplication is exported but must report itself unsupported.
    EXPECT_EQ(AMDeviceTransferApplication(), kAMDUnsupportedError);
}
