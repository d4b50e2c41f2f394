// Phones coming and going: the Listen messages, --detach-after and the control lines.
#include "FakePhoneTestBase.h"

#include <usbmuxd.h>

#include <QRandomGenerator>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

using namespace testsupport;

namespace {

// Collects usbmuxd events from libusbmuxd's monitor thread.
class EventLog {
public:
    // subscribed_ records whether subscribing returned 0; the destructor unsubscribes only in that
    // case.
    EventLog() { subscribed_ = usbmuxd_events_subscribe(&context_, &EventLog::onEvent, this) == 0; }
    ~EventLog()
    {
        if (subscribed_)
            usbmuxd_events_unsubscribe(context_);
    }

    // Waits until `count` events have arrived; false on time-out.
    bool waitFor(size_t count)
    {
        std::unique_lock<std::mutex> guard(lock_);
        // Waits up to 10 s. The predicate is checked under the lock, so events that arrived before
        // the call still count.
        return changed_.wait_for(guard, std::chrono::seconds(10), [&] { return events_.size() >= count; });
    }

    // Returns a copy taken under the lock, so callers can index it while the monitor thread keeps
    // appending.
    std::vector<usbmuxd_event_t> events()
    {
        std::lock_guard<std::mutex> guard(lock_);
        return events_;
    }

    bool subscribed() const { return subscribed_; }

private:
    // Appends a copy of *event and wakes any waitFor.
    static void onEvent(const usbmuxd_event_t* event, void* self)
    {
        auto* log = static_cast<EventLog*>(self);
        std::lock_guard<std::mutex> guard(log->lock_);
        log->events_.push_back(*event);
        log->changed_.notify_all();
    }

    usbmuxd_subscription_context_t context_ = nullptr;
    bool subscribed_ = false;
    std::mutex lock_;
    std::condition_variable changed_;
    std::vector<usbmuxd_event_t> events_;
};

}  // namespace

// 300000 random bytes against a phone that detaches after 100000. The read must fail, the first
// 100000 bytes must match exactly, and a remove event must follow.
TEST_F(FakePhoneTest, DetachAfterEndsAReadMidwayAndAnnouncesTheDetach)
{
    QByteArray content(300000, '\0');
    for (char& c : content)
        c = static_cast<char>(QRandomGenerator::global()->bounded(256));
    writePhoneFile(QStringLiteral("big.bin"), content);
    ASSERT_TRUE(startPhone({QStringLiteral("--detach-after"), QStringLiteral("100000")}));
    EventLog log;
    ASSERT_TRUE(log.subscribed());
    // The phone is already attached when the log subscribes, so the first event is its add.
    ASSERT_TRUE(log.waitFor(1));
    EXPECT_EQ(log.events()[0].event, UE_DEVICE_ADD);

    PhoneClient client;
    ASSERT_EQ(client.open(fakePhoneUdid(1).toStdString(), "com.apple.afc2"), "");
    QByteArray read;
    const afc_error_t e = readWholeFile(client.afc, "/big.bin", &read);
    EXPECT_NE(e, AFC_E_SUCCESS) << "the read must fail, not end early as if complete";
    EXPECT_EQ(read, content.left(100000)) << "what arrived before the detach is exact";

    ASSERT_TRUE(log.waitFor(2));
    EXPECT_EQ(log.events()[1].event, UE_DEVICE_REMOVE);
    usbmuxd_device_info_t* list = nullptr;
    // The return value is the number of devices; 0 means none remain after the detach.
    EXPECT_EQ(usbmuxd_get_device_list(&list), 0);
    usbmuxd_device_list_free(&list);
}

// Detaching twice fails the second time, and attaching an index that doesn't exist fails. The
// phone comes back with the same udid but a new handle.
TEST_F(FakePhoneTest, ControlLinesDetachAndAttachAgainUnderANewId)
{
    ASSERT_TRUE(startPhone());
    EventLog log;
    ASSERT_TRUE(log.waitFor(1));
    EXPECT_TRUE(phone_.control(QStringLiteral("detach 1")));
    EXPECT_FALSE(phone_.control(QStringLiteral("detach 1"))) << "already detached";
    EXPECT_TRUE(phone_.control(QStringLiteral("attach 1")));
    EXPECT_FALSE(phone_.control(QStringLiteral("attach 2"))) << "there is no second phone";
    ASSERT_TRUE(log.waitFor(3));
    const auto events = log.events();
    EXPECT_EQ(events[1].event, UE_DEVICE_REMOVE);
    EXPECT_EQ(events[2].event, UE_DEVICE_ADD);
    EXPECT_EQ(std::string(events[2].device.udid), std::string(events[0].device.udid));
    // The re-attached phone's handle differs from the first one's.
    EXPECT_NE(events[2].device.handle, events[0].device.handle);
    PhoneClient client;
    EXPECT_EQ(client.open(fakePhoneUdid(1).toStdString(), "com.apple.afc2"), "") << "the phone is back";
}
