// Device notifications from the library: attach, detach, replug, two phones, withdrawal.
#include "MobileDeviceTestBase.h"

#include <QDir>

#include <set>

using namespace testsupport;

namespace {
// The UDIDs fakephone gives its first and second phone, kept as std::string so they compare
// directly with Notification::serial.
const std::string kUdid1 = fakePhoneUdid(1).toStdString();
const std::string kUdid2 = fakePhoneUdid(2).toStdString();
}  // namespace

TEST_F(FakePhoneTest, AnAttachedPhoneIsAnnouncedWithItsIdsAndUdid)
{
    ASSERT_TRUE(startPhone());
    NotificationLog log;
    ASSERT_EQ(log.subscribeResult(), kAMDSuccess);
    ASSERT_NE(log.handle(), nullptr);
    // The phone is already attached when the subscription starts, so it is announced without any
    // control command; waitFor is bounded, so a missing announcement fails here instead of
    // hanging.
    ASSERT_TRUE(log.waitFor(1));
    const Notification n = log.events()[0];
    EXPECT_EQ(n.msg, static_cast<uint32_t>(ADNCI_MSG_CONNECTED));
    ASSERT_NE(n.dev, nullptr);
    EXPECT_GT(n.deviceId, 0u);
    // The expected product id is a fixed value, while the device id is only required to be
    // non-zero, not any particular number.
    EXPECT_EQ(n.productId, 0x12a8u);
    EXPECT_EQ(n.serial, kUdid1);
    EXPECT_EQ(log.unsubscribe(), kAMDSuccess);
    // The handle stays readable after unsubscribe, so a second withdrawal through it must be
    // refused as an invalid argument and must not succeed twice.
    EXPECT_EQ(AMDeviceNotificationUnsubscribe(log.handle()), kAMDInvalidArgumentError) << "withdrawn once";
}

TEST_F(FakePhoneTest, AReplugGivesANewRecordUnderTheSameDeviceId)
{
    ASSERT_TRUE(startPhone());
    NotificationLog log;
    ASSERT_TRUE(log.waitFor(1));
    // Each step waits on the next total count of events: 1 after the first attach, 2 after the
    // detach, 3 after the reattach, so events are indexed in arrival order.
    ASSERT_TRUE(phone_.control(QStringLiteral("detach 1")));
    ASSERT_TRUE(log.waitFor(2));
    ASSERT_TRUE(phone_.control(QStringLiteral("attach 1")));
    ASSERT_TRUE(log.waitFor(3));
    const auto events = log.events();
    EXPECT_EQ(events[1].msg, static_cast<uint32_t>(ADNCI_MSG_DISCONNECTED));
    EXPECT_EQ(events[1].dev, events[0].dev) << "the detach names the record of the attach";
    EXPECT_EQ(events[2].msg, static_cast<uint32_t>(ADNCI_MSG_CONNECTED));
    EXPECT_NE(events[2].dev, events[0].dev);
    EXPECT_EQ(events[2].deviceId, events[0].deviceId);
    EXPECT_EQ(events[2].productId, events[0].productId);

    // The detached record is not freed: its fields still read back, but connecting through it
    // reports a disconnected device, while the new record under the same device id connects.
    EXPECT_EQ(AMDeviceConnect(events[0].dev), kAMDDeviceDisconnectedError) << "the old record stays valid but gone";
    EXPECT_EQ(events[0].dev->device_id, events[0].deviceId);
    EXPECT_EQ(AMDeviceConnect(events[2].dev), kAMDSuccess);
    EXPECT_EQ(AMDeviceDisconnect(events[2].dev), kAMDSuccess);
}

TEST_F(FakePhoneTest, TwoPhonesGiveTwoRecordsWithDifferentIds)
{
    // The second phone's folder must exist before fakephone is started with --second-phone.
    const QString second = tmp_.path() + QStringLiteral("/second");
    ASSERT_TRUE(QDir().mkpath(second));
    ASSERT_TRUE(startPhone({QStringLiteral("--second-phone"), second}));
    NotificationLog log;
    ASSERT_TRUE(log.waitFor(2));
    const auto events = log.events();
    EXPECT_NE(events[0].dev, events[1].dev);
    EXPECT_NE(events[0].deviceId, events[1].deviceId);
    // The two phones may be announced in either order, so their serials are compared as sets.
    EXPECT_EQ((std::set<std::string>{events[0].serial, events[1].serial}), (std::set<std::string>{kUdid1, kUdid2}));
}

TEST_F(FakePhoneTest, AWithdrawnSubscriptionHearsNothingWhileAnotherStillDoes)
{
    ASSERT_TRUE(startPhone());
    // Two logs are alive at once here, so they take different slots.
    NotificationLog first(0);
    ASSERT_TRUE(first.waitFor(1));
    NotificationLog second(1);
    // A later subscriber hears of the phone already there, within its own subscribe call.
    ASSERT_EQ(second.events().size(), 1u);
    EXPECT_EQ(second.events()[0].dev, first.events()[0].dev) << "one attachment, one record";

    EXPECT_EQ(first.unsubscribe(), kAMDSuccess);
    EXPECT_EQ(first.events().size(), 1u) << "withdrawing sends no disconnects";
    ASSERT_TRUE(phone_.control(QStringLiteral("detach 1")));
    ASSERT_TRUE(second.waitFor(2));
    EXPECT_EQ(second.events()[1].msg, static_cast<uint32_t>(ADNCI_MSG_DISCONNECTED));
    EXPECT_EQ(first.events().size(), 1u);
}

TEST_F(FakePhoneTest, SubscriptionCallsFromInsideACallbackAreRefusedNotDeadlocked)
{
    ASSERT_TRUE(startPhone());
    // The hook runs on the library's thread during the first callback; both calls must come back
    // busy instead of blocking, and callbackResult becomes 1 only when both were refused.
    NotificationLog log(0, [](NotificationLog& self) {
        am_device_notification* other = nullptr;
        const uint32_t subscribe =
            AMDeviceNotificationSubscribe([](am_device_notification_callback_info*) {}, 0, 0, 0, &other);
        const uint32_t unsubscribe = AMDeviceNotificationUnsubscribe(self.handle());
        self.callbackResult = subscribe == kAMDBusyError && unsubscribe == kAMDBusyError ? 1 : 0;
    });
    ASSERT_TRUE(log.waitFor(1));
    EXPECT_EQ(log.callbackResult, 1u);
    EXPECT_EQ(log.unsubscribe(), kAMDSuccess) << "the subscription was left standing";
}

TEST(NotificationArgumentsTest, ANullCallbackOrResultPointerIsRefused)
{
    am_device_notification* n = nullptr;
    // None of these calls needs a running fakephone, so this test uses no fixture.
    EXPECT_EQ(AMDeviceNotificationSubscribe(nullptr, 0, 0, 0, &n), kAMDInvalidArgumentError);
    EXPECT_EQ(AMDeviceNotificationSubscribe([](am_device_notification_callback_info*) {}, 0, 0, 0, nullptr),
              kAMDInvalidArgumentError);
    EXPECT_EQ(AMDeviceNotificationUnsubscribe(nullptr), kAMDInvalidArgumentError);
}

TEST_F(FakePhoneTest, APhoneSeenInALaterMonitoringGetsAFreshRecord)
{
    // usbmuxd numbers attachments anew when it restarts (fakephone does so each run), so
    // a record from an earlier monitoring must not be taken for the new attachment.
    ASSERT_TRUE(startPhone());
    // Kept past the first log's scope, so it can be compared with the record from the second
    // monitoring.
    am_device* first = nullptr;
    {
        NotificationLog log;
        ASSERT_TRUE(log.waitFor(1));
        first = log.events()[0].dev;
        // Connected while the first fakephone runs, so that after the restart the test can show
        // this connection was dropped (StopSession finds no session).
        ASSERT_EQ(AMDeviceConnect(first), kAMDSuccess);
    }
    ASSERT_EQ(phone_.stop(), 0);
    // A new fakephone process on the same phone folder starts a new monitoring of the same phone.
    FakePhoneProcess again;
    ASSERT_TRUE(again.start(phoneDir_)) << again.error().toStdString();
    NotificationLog log;
    ASSERT_TRUE(log.waitFor(1));
    am_device* second = log.events()[0].dev;
    EXPECT_NE(second, first);
    EXPECT_EQ(second->device_id, first->device_id) << "the same phone keeps its number";
    EXPECT_EQ(AMDeviceConnect(first), kAMDDeviceDisconnectedError);
    EXPECT_EQ(AMDeviceStopSession(first), kAMDSessionInactiveError) << "its old connection was released";
    // The new record must get through the viewer's whole connect sequence; an open result of 0
    // means the file service opened.
    const ConnectResult r = connectLikeTheViewer(second);
    EXPECT_EQ(r.connect, kAMDSuccess);
    EXPECT_EQ(r.open, 0u);
    AMDeviceDisconnect(second);
}
