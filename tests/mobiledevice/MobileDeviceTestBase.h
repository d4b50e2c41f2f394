#pragma once
// Helpers for driving the device library against fakephone: a notification log fed by
// the library's callback, and the connect sequence the viewer's device object runs.
#include "FakePhoneTestBase.h"
#include "mobiledevice/MobileDevice.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace testsupport {

struct Notification {
    am_device* dev = nullptr;
    uint32_t msg = 0;
    uint32_t deviceId = 0;
    uint32_t productId = 0;
    std::string serial;
};

// A subscription whose events are recorded. Up to two may exist at once (slots 0, 1),
// since the library's callback carries no user data.
class NotificationLog {
public:
    using Hook = void (*)(NotificationLog& log);
    // `inCallback`, when given, runs inside every callback (on the library's thread).
    explicit NotificationLog(int slot = 0, Hook inCallback = nullptr);
    ~NotificationLog();

    uint32_t subscribeResult() const { return subscribeResult_; }
    uint32_t unsubscribe();

    // Waits (bounded) until `count` notifications have arrived.
    bool waitFor(size_t count);
    std::vector<Notification> events();

    Hook inCallback = nullptr;
    uint32_t callbackResult = 0;
    am_device_notification* handle() const { return handle_; }

    void record(am_device_notification_callback_info* info);

private:
    int slot_;
    am_device_notification* handle_ = nullptr;
    uint32_t subscribeResult_ = 0;
    bool subscribed_ = false;
    std::mutex lock_;
    std::condition_variable changed_;
    std::vector<Notification> events_;
};

// A fixture that starts fakephone and subscribes; the subscription ends before the
// phone program stops.
class MobileDeviceTest : public FakePhoneTest {
protected:
    // Starts fakephone with `extra` and returns the record of the first phone announced.
    am_device* startAndWaitForPhone(const QStringList& extra = {});
    std::unique_ptr<NotificationLog> log_;
};

// The viewer's connect sequence, with every step's result.
struct ConnectResult {
    uint32_t connect = 0;
    int32_t paired = 0;
    uint32_t validate = 0;
    uint32_t session = 0;
    uint32_t afc2 = 0;
    uint32_t afc = 0;  // only tried when afc2 failed
    uint32_t open = 0;
    afc_connection* service = nullptr;
    afc_connection* conn = nullptr;
    bool jailbroken = false;
};
ConnectResult connectLikeTheViewer(am_device* device);

// A string object for `text`, released by the caller.
CFStringRef cfString(const char* text);

// The text of a value read with AMDeviceCopyValue (released here); empty for null.
std::string copyValue(am_device* device, const char* key);

// Reads a whole file with AFCFileRefOpen(mode 2)/AFCFileRefRead in pieces; returns the
// first non-zero code, 0 when the file was read to its end.
uint32_t readWhole(afc_connection* conn, const char* path, QByteArray* out, uint32_t piece = 61440);

}  // namespace testsupport
