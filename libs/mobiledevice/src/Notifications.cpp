// Device notifications: usbmuxd events become am_device records and callbacks.
#include "State.h"

#include <usbmuxd.h>

#include <pthread.h>

namespace mobiledevice {
namespace {

struct Subscription {
    am_device_notification record {};
    am_device_notification_callback callback = nullptr;
    usbmuxd_subscription_context_t context = nullptr;
    std::atomic<bool> active{true};
};

HandleTable<Subscription>& subscriptions()
{
    static HandleTable<Subscription> table;
    return table;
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
    std::shared_ptr<DeviceState> state;
    uint32_t msg = 0;
    if (event->event == UE_DEVICE_ADD) {
        state = recordForAttach(event->device.udid, event->device.handle, static_cast<uint32_t>(event->device.product_id));
        msg = ADNCI_MSG_CONNECTED;
    } else if (event->event == UE_DEVICE_REMOVE) {
        state = recordForDetach(event->device.handle);
        msg = ADNCI_MSG_DISCONNECTED;
    }
    if (!state)
        return;
    // The monitor thread may be cancelled when the last subscriber leaves; never inside
    // a caller's callback, which could be holding locks of its own.
    int oldState = 0;
    pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, &oldState);
    am_device_notification_callback_info info {&state->record, msg};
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
        subscriptions().add(&subscription->record, subscription);
        *notification = &subscription->record;
        // Phones already attached are announced at once (on this thread when another
        // subscription is running, else on the monitor thread).
        if (usbmuxd_events_subscribe(&subscription->context, onUsbmuxEvent, subscription.get()) != 0) {
            subscriptions().take(&subscription->record);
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
    return usbmuxd_events_unsubscribe(subscription->context) == 0 ? kAMDSuccess : kAMDNotificationError;
}

}  // extern "C"
