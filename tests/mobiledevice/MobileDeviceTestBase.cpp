/*
 * Supplies the shared helpers of the device tests: a notification log that subscribes to device
 * announcements and records them for waiting threads, the fixture step that starts the fake phone
 * and waits for its first announcement, and wrappers for the viewer's connect sequence, value
 * reads and whole-file reads. A notification callback receives only its info record, so each log
 * is bound to one of two global slots. Each slot has its own instantiated callback, which forwards
 * to the log registered there. The destructor unsubscribes before clearing the slot.
 */
#include "MobileDeviceTestBase.h"

#include <chrono>

namespace testsupport {
namespace {

NotificationLog* g_logs[2] = {nullptr, nullptr};

template <int Slot> void onNotification(am_device_notification_callback_info* info)
{
    if (g_logs[Slot])
        g_logs[Slot]->record(info);
}

const am_device_notification_callback kCallbacks[2] = {&onNotification<0>, &onNotification<1>};

}  // namespace

// The log registers in its slot before subscribing, so any announcement that arrives once the
// subscription is live finds it; a second log on the same slot replaces the first.
NotificationLog::NotificationLog(int slot, Hook hook) : inCallback(hook), slot_(slot)
{
    g_logs[slot_] = this;
    subscribeResult_ = AMDeviceNotificationSubscribe(kCallbacks[slot_], 0, 0, 0, &handle_);
    subscribed_ = subscribeResult_ == kAMDSuccess;
}

NotificationLog::~NotificationLog()
{
    unsubscribe();
    g_logs[slot_] = nullptr;
}

// Returns kAMDInvalidArgumentError when not subscribed, so a second call, or the one from the
// destructor, reaches the library only once.
uint32_t NotificationLog::unsubscribe()
{
    if (!subscribed_)
        return kAMDInvalidArgumentError;
    subscribed_ = false;
    return AMDeviceNotificationUnsubscribe(handle_);
}

void NotificationLog::record(am_device_notification_callback_info* info)
{
    // The hook runs before lock_ is taken, so it may call events() or unsubscribe() without
    // deadlocking on the non-recursive mutex.
    if (inCallback)
        inCallback(*this);
    Notification n;
    n.dev = info->dev;
    n.msg = info->msg;
    n.deviceId = info->dev->device_id;
    n.productId = info->dev->product_id;
    n.serial = info->dev->serial ? info->dev->serial : "";
    std::lock_guard<std::mutex> guard(lock_);
    events_.push_back(n);
    changed_.notify_all();
}

bool NotificationLog::waitFor(size_t count)
{
    std::unique_lock<std::mutex> guard(lock_);
    // Returns false if fewer than count events have arrived within 10 seconds.
    return changed_.wait_for(guard, std::chrono::seconds(10), [&] { return events_.size() >= count; });
}

std::vector<Notification> NotificationLog::events()
{
    std::lock_guard<std::mutex> guard(lock_);
    // Returns a copy, so callers can index it while the callback keeps appending.
    return events_;
}

am_device* MobileDeviceTest::startAndWaitForPhone(const QStringList& extra)
{
    if (!startPhone(extra))
        return nullptr;
    log_ = std::make_unique<NotificationLog>();
    if (log_->subscribeResult() != kAMDSuccess || !log_->waitFor(1)) {
        ADD_FAILURE() << "no phone announced";
        return nullptr;
    }
    return log_->events()[0].dev;
}

CFStringRef cfString(const char* text) { return CFStringCreateWithCString(nullptr, text, 0); }

// Every step runs and keeps its result even after an earlier one failed. afc is tried only when
// afc2 fails, and it writes into the same r.service. If afc also fails, the function returns
// before AFCConnectionOpen.
ConnectResult connectLikeTheViewer(am_device* device)
{
    ConnectResult r;
    r.connect = AMDeviceConnect(device);
    r.paired = AMDeviceIsPaired(device);
    r.validate = AMDeviceValidatePairing(device);
    r.session = AMDeviceStartSession(device);
    CFStringRef afc2 = cfString("com.apple.afc2");
    r.afc2 = AMDeviceStartService(device, afc2, &r.service, nullptr);
    CFRelease(afc2);
    r.jailbroken = r.afc2 == kAMDSuccess;
    if (!r.jailbroken) {
        CFStringRef afc = cfString("com.apple.afc");
        r.afc = AMDeviceStartService(device, afc, &r.service, nullptr);
        CFRelease(afc);
        if (r.afc != kAMDSuccess)
            return r;
    }
    r.open = AFCConnectionOpen(r.service, 0, &r.conn);
    return r;
}

std::string copyValue(am_device* device, const char* key)
{
    CFStringRef name = cfString(key);
    CFStringRef value = AMDeviceCopyValue(device, 0, name);
    CFRelease(name);
    // A missing value and a string with no direct UTF-8 pointer both come out as empty.
    const char* text = CFStringGetCStringPtr(value, kCFStringEncodingUTF8);
    const std::string out = text ? text : "";
    if (value)
        CFRelease(value);
    return out;
}

// Returns the code of the open, or of the read that ended the loop, which is 0 at a clean end. out
// is cleared only after a successful open, and it keeps the bytes read before an error.
uint32_t readWhole(afc_connection* conn, const char* path, QByteArray* out, uint32_t piece)
{
    uint64_t handle = 0;
    uint32_t e = AFCFileRefOpen(conn, path, 2, 0, &handle);
    if (e != 0)
        return e;
    out->clear();
    QByteArray buffer(static_cast<int>(piece), '\0');
    for (;;) {
        uint32_t len = piece;
        e = AFCFileRefRead(conn, handle, buffer.data(), &len);
        if (e != 0 || len == 0)
            break;
        out->append(buffer.constData(), static_cast<int>(len));
    }
    AFCFileRefClose(conn, handle);
    return e;
}

}  // namespace testsupport
