// Notifications through the module: on the GUI thread, replug, two phones, loss, and a
// window opened a second time.
#include "DeviceTestBase.h"

#include <QCoreApplication>
#include <QDir>

using namespace testsupport;

TEST_F(DeviceTest, AConnectEventRunsOnTheGuiThreadAndConnectsThePhone)
{
    ASSERT_TRUE(startModule());
    TAMoblieDevice* device = waitForDevice();
    ASSERT_NE(device, nullptr);
    // The connect event must run on the application's main thread, the thread of the
    // QCoreApplication instance.
    EXPECT_EQ(eventThreads_.front(), QCoreApplication::instance()->thread());
    EXPECT_TRUE(connectResults_.front());
    EXPECT_TRUE(device->Connected());
    // A first connection is not counted as a reconnection.
    EXPECT_FALSE(device->ReConnect());
    EXPECT_EQ(module_->Count(), 1);
    EXPECT_EQ(module_->GetDevice(0), device);
    EXPECT_EQ(module_->Item(0), device);
    // An index at or past the count gives null, and so does a negative one.
    EXPECT_EQ(module_->GetDevice(1), nullptr);
    EXPECT_EQ(module_->GetDevice(-1), nullptr);
}

TEST_F(DeviceTest, AReplugFindsTheSameObjectMarkedAsReconnected)
{
    ASSERT_TRUE(startModule());
    TAMoblieDevice* device = waitForDevice();
    ASSERT_NE(device, nullptr);
    am_device* firstRecord = device->Device();
    // Detaching phone 1 through fakephone's control channel must raise exactly one disconnect
    // event, naming the same object.
    ASSERT_TRUE(phone_.control(QStringLiteral("detach 1")));
    ASSERT_TRUE(waitUntil([this] { return disconnected_.size() == 1; }));
    EXPECT_EQ(disconnected_[0], device);
    EXPECT_FALSE(device->Connected()) << "the module disconnects it before the event";
    EXPECT_EQ(device->AFConnection(), nullptr);

    ASSERT_TRUE(phone_.control(QStringLiteral("attach 1")));
    ASSERT_TRUE(waitUntil([this] { return connected_.size() == 2; }));
    EXPECT_EQ(connected_[1], device);
    EXPECT_TRUE(device->ReConnect());
    // The replug keeps the same object but gives it a new record, and ReConnect now reports true.
    EXPECT_NE(device->Device(), firstRecord);
    EXPECT_TRUE(connectResults_[1]) << "the phone connects again";
    EXPECT_EQ(module_->Count(), 1);
}

TEST_F(DeviceTest, TwoPhonesGiveTwoObjectsUnderTwoKeys)
{
    const QString second = tmp_.path() + QStringLiteral("/second");
    ASSERT_TRUE(QDir().mkpath(second));
    // --second-phone serves a second phone from the given folder, so two connect events arrive.
    ASSERT_TRUE(startModule({QStringLiteral("--second-phone"), second}));
    ASSERT_TRUE(waitUntil([this] { return connected_.size() == 2; }));
    EXPECT_NE(connected_[0], connected_[1]);
    EXPECT_EQ(module_->Count(), 2);
    EXPECT_NE(TAMobileDeviceModule::DeviceKey(connected_[0]->Device()),
              TAMobileDeviceModule::DeviceKey(connected_[1]->Device()));
    EXPECT_NE(connected_[0]->DeviceDetailInfo().UDID, connected_[1]->DeviceDetailInfo().UDID);
}

TEST_F(DeviceTest, ALostOrUnknownNotificationRaisesNoEvent)
{
    ASSERT_TRUE(startModule());
    TAMoblieDevice* device = waitForDevice();
    ASSERT_NE(device, nullptr);
    ASSERT_TRUE(device->Connected());
    // Code 3 for a known device disconnects it without a disconnect event. Code 2 for an unknown
    // device and code 7 for a known one add no device and raise no event.
    am_device_notification_callback_info lost{device->Device(), 3};
    module_->HandleNotification(&lost);
    EXPECT_FALSE(device->Connected());
    EXPECT_TRUE(disconnected_.empty());

    am_device stranger{};
    stranger.device_id = 999;
    am_device_notification_callback_info unknown{&stranger, 2};
    module_->HandleNotification(&unknown);
    am_device_notification_callback_info odd{device->Device(), 7};
    module_->HandleNotification(&odd);
    EXPECT_TRUE(disconnected_.empty());
    EXPECT_EQ(connected_.size(), 1u);
    EXPECT_EQ(module_->Count(), 1);
}

TEST_F(DeviceTest, AClosedWindowsModuleHearsNothingAndTheNextOneHearsOnce)
{
    ASSERT_TRUE(startModule());
    // Destroyed before the GUI thread handled anything the library may have posted.
    module_.reset();
    EXPECT_EQ(MobileDeviceModule, nullptr);
    ASSERT_TRUE(makeModule());
    ASSERT_NE(waitForDevice(), nullptr);
    // Anything the first module's subscription posted was queued before this point.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(connected_.size(), 1u);
    EXPECT_EQ(module_->Count(), 1);
}
