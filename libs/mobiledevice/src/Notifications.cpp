// Device notifications: usbmuxd events become am_device records and callbacks.
#include "State.h"

#include <usbmuxd.h>

#include <pthread.h>

namespace mobiledevice {
namespace {

struct Subscription {
    am_device_notification record{};
    am_device_notification_callback callback = nullptr;
    usbmuxd_subscription_context_t context = nullptr;
    uint64_t session = 0;
    std::atomic<bool> active{true};
};

// libusbmuxd monitors usbmuxd while at least one subscription stands; each stretch of
// monitoring is a session, in which usbmuxd's device ids mean one attachment each.
std::mutex g_sessionLock;
int g_activeSubscriptions = 0;
uint64_t g_session = 0;

uint64_t joinSession()
{
    std::lock_guard<std::mutex> guard(g_sessionLock);
    if (g_activeSubscriptions++ == 0)
        ++g_session;
    return g_session;
}

void leaveSession()
{
    std::lock_guard<std::mutex> guard(g_sessionLock);
    --g_activeSubscriptions;
}

// A phone announced anew ends the records of its earlier attachments: their connections
// would lead nowhere, so they are closed.
void releaseSuperseded(const std::vector<std::shared_ptr<DeviceState>>& superseded)
{
    for (const auto& state : superseded) {
        std::lock_guard<std::mutex> guard(state->lock);
        releaseConnection(*state);
    }
}

HandleTable<Subscription>& subscriptions()
{
    static auto* table = new HandleTable<Subscription>();  // never destroyed, as the rest of the state
    return *table;
}

// libusbmuxd holds its listener lock while it calls us; (un)subscribing from inside a
// callback would deadlock, so such calls are refused.
thread_local int t_callbackDepth = 0;

void onUsbmuxEvent(const usbmuxd_event_t* event, void* userData)
{
    auto* subscription = static_cast<Subscription*>(userData);
    // Events sent while a subscription is being withdrawn are not passed on.
    if (!event || !subscription->active)
        return;
    // The monitor thread may be cancelled when the last subscriber leaves; never inside
    // our work or a caller's callback, which could be holding locks of its own.
    int oldState = 0;
    pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, &oldState);
    std::shared_ptr<DeviceState> state;
    uint32_t msg = 0;
    if (event->event == UE_DEVICE_ADD) {
        std::vector<std::shared_ptr<DeviceState>> superseded;
        state = recordForAttach(event->device.udid, event->device.handle,
                                static_cast<uint32_t>(event->device.product_id), subscription->session, &superseded);
        releaseSuperseded(superseded);
        msg = ADNCI_MSG_CONNECTED;
    } else if (event->event == UE_DEVICE_REMOVE) {
        state = recordForDetach(event->device.handle, subscription->session);
        msg = ADNCI_MSG_DISCONNECTED;
    } else if (event->event == UE_DEVICE_PAIRED) {
        // The user trusted this computer: a phone announced before could not be connected
        // then, so it is announced again (as a phone plugged in anew, without a replug).
        state = recordForPairing(event->device.udid, event->device.handle, subscription->session);
        msg = ADNCI_MSG_CONNECTED;
    }
    if (!state) {
        pthread_setcancelstate(oldState, nullptr);
        return;
    }
    am_device_notification_callback_info info{&state->record, msg};
    ++t_callbackDepth;
    subscription->callback(&info);
    --t_callbackDepth;
    pthread_setcancelstate(oldState, nullptr);
}

}  // namespace
}  // namespace mobiledevice

using namespace mobiledevice;

extern "C" {

uint32_t AMDeviceNotificationSubscribe(am_device_notification_callback callback, uint32_t, uint32_t, uint32_t,
                                       am_device_notification** notification)
{
    if (!callback || !notification)
        return kAMDInvalidArgumentError;
    if (t_callbackDepth > 0)
        return kAMDBusyError;
    try {
        auto subscription = std::make_shared<Subscription>();
        subscription->callback = callback;
        subscription->record.callback = callback;
        subscription->session = joinSession();
        subscriptions().add(&subscription->record, subscription);
        *notification = &subscription->record;
        // Phones already attached are announced at once (on this thread when another
        // subscription is running, else on the monitor thread).
        if (usbmuxd_events_subscribe(&subscription->context, onUsbmuxEvent, subscription.get()) != 0) {
            subscriptions().take(&subscription->record);
            leaveSession();
            *notification = nullptr;
            return kAMDNotificationError;
        }
        return kAMDSuccess;
    } catch (...) {
        return kAMDNoResourcesError;
    }
}

uint32_t AMDeviceNotificationUnsubscribe(am_device_notification* notification)
{
    if (t_callbackDepth > 0)
        return kAMDBusyError;
    std::shared_ptr<Subscription> subscription = subscriptions().take(notification);
    if (!subscription)
        return kAMDInvalidArgumentError;
    subscription->active = false;
    // Returns once no callback of this subscription is running; none follows.
    const int result = usbmuxd_events_unsubscribe(subscription->context);
    leaveSession();
    return result == 0 ? kAMDSuccess : kAMDNotificationError;
}

}  // extern "C"
