// Connect and DisConnect call the library in a fixed order and give up on the rules of
// each step; checked with stand-in functions that record their calls.
#include "device/AMobileDevice.h"
#include "device/AMoblieDeviceFuncModule.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Script {
    uint32_t connect = 0;
    int32_t paired = 1;
    uint32_t validate = 0;
    uint32_t session = 0;
    uint32_t afc2 = 0;
    uint32_t afc = 0;
    uint32_t open = 0;
};

Script g_script;
std::vector<std::string> g_calls;
// Only the addresses of these two matter. They are handed out as the service handle and the
// connection handle and later compared against what the device passes on or exposes.
afc_connection g_service{};
afc_connection g_connection{};

CFStringRef makeName(CFAllocatorRef, const char* text, CFStringEncoding)
{
    // Works only because SetUp empties the Core Foundation readers, so the device never treats
    // this pointer as a real string object.
    return reinterpret_cast<CFStringRef>(text);  // the stand-in StartService reads it back
}
uint32_t connect(am_device*)
{
    g_calls.push_back("Connect");
    return g_script.connect;
}
int32_t isPaired(am_device*)
{
    g_calls.push_back("IsPaired");
    return g_script.paired;
}
uint32_t validate(am_device*)
{
    g_calls.push_back("ValidatePairing");
    return g_script.validate;
}
uint32_t startSession(am_device*)
{
    g_calls.push_back("StartSession");
    return g_script.session;
}
uint32_t stopSession(am_device*)
{
    g_calls.push_back("StopSession");
    return 0;
}
uint32_t disconnect(am_device*)
{
    g_calls.push_back("Disconnect");
    return 0;
}
// The result is chosen by service name: "com.apple.afc2" takes g_script.afc2 and any other name
// takes g_script.afc. The handle is written only on a zero result, so a refused start leaves the
// caller's handle as it was.
uint32_t startService(am_device*, CFStringRef name, afc_connection** handle, uint32_t*)
{
    const std::string service = reinterpret_cast<const char*>(name);
    g_calls.push_back("StartService " + service);
    const uint32_t result = service == "com.apple.afc2" ? g_script.afc2 : g_script.afc;
    if (result == 0)
        *handle = &g_service;
    return result;
}
// A handle other than the one startService handed out gets a different call name, so the call-list
// comparison catches it as well. The connection is written only on a zero result.
uint32_t openConnection(afc_connection* service, uint32_t, afc_connection** conn)
{
    g_calls.push_back(service == &g_service ? "AFCConnectionOpen" : "AFCConnectionOpen(wrong handle)");
    if (g_script.open == 0)
        *conn = &g_connection;
    return g_script.open;
}

class ConnectOrderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Both global tables are saved before being replaced, and TearDown puts them back so later
        // tests see the real ones. Only the entries Connect and DisConnect reach are filled in.
        saved_ = MobileDeviceFuncs;
        savedReaders_ = CoreFoundationTextReaders;
        MobileDeviceFuncs = &table_;
        CoreFoundationTextReaders = TCoreFoundationTextReaders();  // the stand-in names are no objects
        table_.lpf_CFStringCreateWithCString = &makeName;
        table_.lpf_AMDeviceConnect = &connect;
        table_.lpf_AMDeviceIsPaired = &isPaired;
        table_.lpf_AMDeviceValidatePairing = &validate;
        table_.lpf_AMDeviceStartSession = &startSession;
        table_.lpf_AMDeviceStopSession = &stopSession;
        table_.lpf_AMDeviceDisconnect = &disconnect;
        table_.lpf_AMDeviceStartService = &startService;
        table_.lpf_AFCConnectionOpen = &openConnection;
    }
    void TearDown() override
    {
        MobileDeviceFuncs = saved_;
        CoreFoundationTextReaders = savedReaders_;
    }

    // MobileDeviceFuncs points into this member only between SetUp and TearDown, because table_
    // goes away with the fixture.
    TAMoblieDeviceFuncModule table_;
    TAMoblieDeviceFuncModule* saved_ = nullptr;
    TCoreFoundationTextReaders savedReaders_;
};

using Calls = std::vector<std::string>;
// The calls made when connect, pairing and validation all pass and the session is asked for. Every
// case that reaches the session step starts with these four.
const Calls kUpToSession = {"Connect", "IsPaired", "ValidatePairing", "StartSession"};

// a is taken by value, so the shared lists stay unchanged. For example, join(kUpToSession,
// {"Disconnect"}) gives the five calls of a session that gives up.
Calls join(Calls a, const Calls& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

}  // namespace

TEST_F(ConnectOrderTest, EachStepGivesUpOnlyOnItsOwnRule)
{
    struct Case {
        const char* what;
        Script script;
        Calls calls;
        bool connected;
        TJailBreakedStatus status;
    };
    // Each script changes one result from the all-success default. Per the cases: only a connect
    // or session result of exactly 1 gives up, and any other nonzero value goes on. Pairing and
    // validation failures end with Disconnect. A refused afc2 falls back to afc and gives
    // jbsFalse. Both refused ends the session and then the connection. An open failure keeps
    // jbsTrue but leaves the device not connected.
    Script connectError;
    connectError.connect = 0xE8000084u;
    Script connectOne;
    connectOne.connect = 1;
    Script notPaired;
    notPaired.paired = 0;
    Script invalidPairing;
    invalidPairing.validate = 5;
    Script sessionOne;
    sessionOne.session = 1;
    Script sessionError;
    sessionError.session = 0xE800001Du;
    Script stock;
    stock.afc2 = 0xE800001Bu;
    Script noService = stock;
    noService.afc = 0xE800001Bu;
    Script openFails;
    openFails.open = 8;

    // The six calls of a full success through the afc2 service, with no fallback to afc.
    const Calls full = join(kUpToSession, {"StartService com.apple.afc2", "AFCConnectionOpen"});
    const Case cases[] = {
        {"all well", Script(), full, true, jbsTrue},
        {"connect error other than 1 goes on", connectError, full, true, jbsTrue},
        {"connect result 1 gives up", connectOne, {"Connect"}, false, jbsUnknown},
        {"not paired", notPaired, {"Connect", "IsPaired", "Disconnect"}, false, jbsUnknown},
        {"pairing not valid",
         invalidPairing,
         {"Connect", "IsPaired", "ValidatePairing", "Disconnect"},
         false,
         jbsUnknown},
        {"session result 1 gives up", sessionOne, join(kUpToSession, {"Disconnect"}), false, jbsUnknown},
        {"session error other than 1 goes on", sessionError, full, true, jbsTrue},
        {"only the stock service", stock,
         join(kUpToSession, {"StartService com.apple.afc2", "StartService com.apple.afc", "AFCConnectionOpen"}), true,
         jbsFalse},
        {"no file service", noService,
         join(kUpToSession, {"StartService com.apple.afc2", "StartService com.apple.afc", "StopSession", "Disconnect"}),
         false, jbsUnknown},
        {"connection does not open", openFails, full, false, jbsTrue},
    };
    for (const Case& c : cases) {
        g_script = c.script;
        g_calls.clear();
        // A fresh record and device for each case, so no handles or status carry over from an
        // earlier case.
        am_device record{};
        TAMoblieDevice device(&record);
        EXPECT_EQ(device.Connect(), c.connected) << c.what;
        EXPECT_EQ(g_calls, c.calls) << c.what;
        EXPECT_EQ(device.Connected(), c.connected) << c.what;
        EXPECT_EQ(device.JailBreakedStatus(), c.status) << c.what;
        EXPECT_EQ(device.AFConnection(), c.connected ? &g_connection : nullptr) << c.what;
        // AFCHandle is checked to be empty only when no service ended up started. The open-failure
        // case had a started service and is not checked here.
        if (!c.connected && c.status == jbsUnknown) {
            EXPECT_EQ(device.AFCHandle(), nullptr) << c.what;
        }
    }
}

// Before any Connect, DisConnect makes no library call and still returns true. After a Connect it
// stops the session before disconnecting, clears both handles, and keeps the jailbreak status.
TEST_F(ConnectOrderTest, DisConnectEndsTheSessionThenTheConnectionOnlyWhenConnected)
{
    am_device record{};
    TAMoblieDevice device(&record);
    g_script = Script();
    g_calls.clear();
    EXPECT_TRUE(device.DisConnect());
    EXPECT_TRUE(g_calls.empty()) << "nothing to end";
    ASSERT_TRUE(device.Connect());
    g_calls.clear();
    EXPECT_TRUE(device.DisConnect());
    EXPECT_EQ(g_calls, (Calls{"StopSession", "Disconnect"}));
    EXPECT_FALSE(device.Connected());
    EXPECT_EQ(device.AFCHandle(), nullptr);
    EXPECT_EQ(device.AFConnection(), nullptr);
    EXPECT_EQ(device.JailBreakedStatus(), jbsTrue) << "kept from the last service start";
}

// Only the first Connect succeeds. The second gives up at its first step, and the handles from the
// first must not survive it.
TEST_F(ConnectOrderTest, AReconnectedDeviceStartsFromClearedHandles)
{
    am_device record{};
    TAMoblieDevice device(&record);
    g_script = Script();
    ASSERT_TRUE(device.Connect());
    device.setReConnect(true);
    // A connect result of exactly 1 makes Connect give up before any other call.
    g_script.connect = 1;
    EXPECT_FALSE(device.Connect());
    EXPECT_EQ(device.AFCHandle(), nullptr);
    EXPECT_EQ(device.AFConnection(), nullptr);
    EXPECT_FALSE(device.Connected());
}

// With no function table loaded, each call reports failure or kDeviceCallUnavailable and leaves
// its output arguments untouched. Only non-fatal checks come before the restore at the end, so the
// saved table is always put back.
TEST(ConnectWithoutLibraryTest, FailsOrderlyWhenNothingIsLoaded)
{
    TAMoblieDeviceFuncModule* saved = MobileDeviceFuncs;
    MobileDeviceFuncs = nullptr;
    am_device record{};
    TAMoblieDevice device(&record);
    EXPECT_FALSE(device.Connect());
    EXPECT_TRUE(device.DisConnect());
    QStringList dest{QStringLiteral("kept")};
    EXPECT_EQ(device.GetFiles(QStringLiteral("/"), dest), kDeviceCallUnavailable);
    EXPECT_EQ(dest, QStringList{QStringLiteral("kept")});
    qint64 size = -1;
    EXPECT_EQ(device.GetFileSize(QStringLiteral("/x"), size), kDeviceCallUnavailable);
    EXPECT_EQ(size, -1);
    EXPECT_FALSE(device.Exists(QStringLiteral("/x")));
    QString info = QStringLiteral("kept");
    EXPECT_EQ(device.GetDeviceInfo(info), kDeviceCallUnavailable);
    EXPECT_EQ(info, QStringLiteral("kept"));
    MobileDeviceFuncs = saved;
}
