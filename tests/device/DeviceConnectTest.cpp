// The device object against fakephone: connecting, the jailbreak status and the details.
#include "DeviceTestBase.h"

using namespace testsupport;

TEST_F(DeviceTest, AJailbrokenPhoneConnectsWithAfc2AndGivesItsDetails)
{
    // The device is expected to have connected through afc2, so both handles are set and the
    // status is jbsTrue.
    ASSERT_TRUE(startModule());
    TAMoblieDevice* device = waitForDevice();
    ASSERT_NE(device, nullptr);
    ASSERT_TRUE(device->Connected());
    EXPECT_EQ(device->JailBreakedStatus(), jbsTrue);
    EXPECT_NE(device->AFCHandle(), nullptr);
    EXPECT_NE(device->AFConnection(), nullptr);
    const TDeviceDetailInfo& d = device->DeviceDetailInfo();
    // Pairs of a read detail and its expected text from the fake phone. They are checked in a
    // loop, so a mismatch prints both values.
    const std::pair<QString, QString> expected[] = {
        {d.DeviceName, QStringLiteral("Chatvane Test Phone")},
        {d.DeviceClass, QStringLiteral("iPhone")},
        {d.ProductType, QStringLiteral("iPhone10,3")},
        {d.ProductVersion, QStringLiteral("12.4.1")},
        {d.SerialNumber, QStringLiteral("F2LCV0000001")},
        {d.ActivationState, QStringLiteral("Activated")},
        {d.BasebandVersion, QStringLiteral("5.70.01")},
        {d.BuildVersion, QStringLiteral("16G102")},
        {d.FirmwareVersion, QStringLiteral("iBoot-4513.270.2")},
        {d.IMEI, QStringLiteral("356000000000001")},
        {d.ICCID, QStringLiteral("8986000000000000001")},
        {d.IMSI, QStringLiteral("460000000000001")},
        {d.ModelNumber, QStringLiteral("MQA52")},
        {d.PhoneNumber, QStringLiteral("+86 138 0000 0001")},
        {d.SIMStatus, QStringLiteral("kCTSIMSupportSIMStatusReady")},
        {d.UDID, fakePhoneUdid(1)},
    };
    for (const auto& kv : expected)
        EXPECT_EQ(kv.first, kv.second);

    QString text;
    EXPECT_EQ(device->GetDeviceInfo(text), 0u);
    // GetDeviceInfo returns its details as key=value lines joined by CRLF. FSTotalBytes has no
    // fixed expected value, so it is only checked to be present and non-empty.
    const QStringList info = text.split(QStringLiteral("\r\n"));
    EXPECT_TRUE(info.contains(QStringLiteral("Model=iPhone10,3"))) << text.toStdString();
    EXPECT_FALSE(infoValue(info, QStringLiteral("FSTotalBytes")).isEmpty());
}

TEST_F(DeviceTest, APhoneWithoutAfc2ConnectsAsNotJailbroken)
{
    // With --no-afc2 the phone refuses the afc2 service. Connect still succeeds through the
    // fallback service, which gives jbsFalse, and the details are still read.
    ASSERT_TRUE(startModule({QStringLiteral("--no-afc2")}));
    TAMoblieDevice* device = waitForDevice();
    ASSERT_NE(device, nullptr);
    EXPECT_TRUE(connectResults_.front());
    EXPECT_EQ(device->JailBreakedStatus(), jbsFalse);
    EXPECT_EQ(device->DeviceDetailInfo().DeviceName, QStringLiteral("Chatvane Test Phone"));
}

// Copying a value works only while connected and gives an empty string after DisConnect. A second
// DisConnect still returns true, and the same object can connect again.
TEST_F(DeviceTest, ValuesAreReadOnlyWhileConnected)
{
    ASSERT_TRUE(startModule());
    TAMoblieDevice* device = waitForDevice();
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->GetAMDeviceCopyValue(device->Device(), QStringLiteral("DeviceClass")), QStringLiteral("iPhone"));
    EXPECT_TRUE(device->DisConnect());
    EXPECT_FALSE(device->Connected());
    EXPECT_EQ(device->AFConnection(), nullptr);
    EXPECT_EQ(device->GetAMDeviceCopyValue(device->Device(), QStringLiteral("DeviceClass")), QString());
    EXPECT_TRUE(device->DisConnect()) << "disconnecting twice is harmless";
    EXPECT_TRUE(device->Connect()) << "and it connects again";
}

TEST_F(DeviceTest, AGonePhoneDoesNotConnect)
{
    ASSERT_TRUE(startModule());
    TAMoblieDevice* device = waitForDevice();
    ASSERT_NE(device, nullptr);
    // The check waits for the module to report the detach before calling Connect, so that Connect
    // runs against a phone the module already knows is gone.
    ASSERT_TRUE(phone_.control(QStringLiteral("detach 1")));
    ASSERT_TRUE(waitUntil([this] { return !disconnected_.empty(); }));
    EXPECT_FALSE(device->Connect());
    EXPECT_FALSE(device->Connected());
    EXPECT_EQ(device->AFCHandle(), nullptr);
    EXPECT_EQ(device->AFConnection(), nullptr);
}
