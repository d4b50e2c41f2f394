// The phone goes away at each step of Connect and in the middle of each kind of read, with
// the real device library and fakephone: the device library's calls are wrapped so that
// the phone is detached just before the chosen call. Connect gives up (or, past the file
// service, the transfer finds out), the module announces the phone gone, nothing hangs,
// the phone can be used again once it is back, and a transfer cut this way keeps every file
// it completed intact and says it is incomplete.
#include "DeviceTestBase.h"
#include "FaultTally.h"
#include "Watchdog.h"
#include "device/AMoblieDeviceFuncModule.h"
#include "device/QQTransfer.h"
#include "fixtures/DemoData.h"
#include "fixtures/Writer.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>

#include <atomic>
#include <cstdlib>
#include <thread>

using namespace testsupport;

namespace {

enum Step {
    DeviceConnect,
    IsPaired,
    ValidatePairing,
    StartSession,
    StartService,
    ConnectionOpen,
    CopyValue,
    DirectoryOpen,
    DirectoryRead,
    FileInfoOpen,
    FileRefOpen,
    FileRefRead,
    kSteps
};
const char* const kStepNames[kSteps] = {"AMDeviceConnect",      "AMDeviceIsPaired",     "AMDeviceValidatePairing",
                                        "AMDeviceStartSession", "AMDeviceStartService", "AFCConnectionOpen",
                                        "AMDeviceCopyValue",    "AFCDirectoryOpen",     "AFCDirectoryRead",
                                        "AFCFileInfoOpen",      "AFCFileRefOpen",       "AFCFileRefRead"};

// The library as loaded, the wrapped table in its place, and when the phone goes away.
TAMoblieDeviceFuncModule* g_loaded = nullptr;
TAMoblieDeviceFuncModule g_real;
TAMoblieDeviceFuncModule g_wrapped;
FakePhoneProcess* g_phone = nullptr;
int g_calls[kSteps] = {};
int g_armedStep = -1;
int g_armedCall = 0;
bool g_vanished = false;

void beforeCall(int step)
{
    if (++g_calls[step] == g_armedCall && step == g_armedStep && !g_vanished) {
        g_vanished = true;
        EXPECT_TRUE(g_phone->control(QStringLiteral("detach 1")));
    }
}

// Calls the loaded function after letting the phone go when this is the chosen call.
template <auto Field, int S> struct Hook;
template <typename R, typename... A, R (*TAMoblieDeviceFuncModule::*Field)(A...), int S> struct Hook<Field, S> {
    static R call(A... args)
    {
        beforeCall(S);
        return (g_real.*Field)(args...);
    }
};

void installHooks()
{
    g_loaded = MobileDeviceFuncs;
    g_real = *MobileDeviceFuncs;
    g_wrapped = g_real;
    g_wrapped.lpf_AMDeviceConnect = &Hook<&TAMoblieDeviceFuncModule::lpf_AMDeviceConnect, DeviceConnect>::call;
    g_wrapped.lpf_AMDeviceIsPaired = &Hook<&TAMoblieDeviceFuncModule::lpf_AMDeviceIsPaired, IsPaired>::call;
    g_wrapped.lpf_AMDeviceValidatePairing =
        &Hook<&TAMoblieDeviceFuncModule::lpf_AMDeviceValidatePairing, ValidatePairing>::call;
    g_wrapped.lpf_AMDeviceStartSession = &Hook<&TAMoblieDeviceFuncModule::lpf_AMDeviceStartSession, StartSession>::call;
    g_wrapped.lpf_AMDeviceStartService = &Hook<&TAMoblieDeviceFuncModule::lpf_AMDeviceStartService, StartService>::call;
    g_wrapped.lpf_AFCConnectionOpen = &Hook<&TAMoblieDeviceFuncModule::lpf_AFCConnectionOpen, ConnectionOpen>::call;
    g_wrapped.lpf_AMDeviceCopyValue = &Hook<&TAMoblieDeviceFuncModule::lpf_AMDeviceCopyValue, CopyValue>::call;
    g_wrapped.lpf_AFCDirectoryOpen = &Hook<&TAMoblieDeviceFuncModule::lpf_AFCDirectoryOpen, DirectoryOpen>::call;
    g_wrapped.lpf_AFCDirectoryRead = &Hook<&TAMoblieDeviceFuncModule::lpf_AFCDirectoryRead, DirectoryRead>::call;
    g_wrapped.lpf_AFCFileInfoOpen = &Hook<&TAMoblieDeviceFuncModule::lpf_AFCFileInfoOpen, FileInfoOpen>::call;
    g_wrapped.lpf_AFCFileRefOpen = &Hook<&TAMoblieDeviceFuncModule::lpf_AFCFileRefOpen, FileRefOpen>::call;
    g_wrapped.lpf_AFCFileRefRead = &Hook<&TAMoblieDeviceFuncModule::lpf_AFCFileRefRead, FileRefRead>::call;
    MobileDeviceFuncs = &g_wrapped;
}

void arm(int step, int call)
{
    std::fill(std::begin(g_calls), std::end(g_calls), 0);
    g_armedStep = step;
    g_armedCall = call;
    g_vanished = false;
}

struct Vanish {
    Step step;
    int call;  // the phone goes before this call of the step (1 = the first)
};

void PrintTo(const Vanish& v, std::ostream* os) { *os << kStepNames[v.step] << " #" << v.call; }

class PhoneVanishTest : public DeviceTest, public ::testing::WithParamInterface<Vanish> {
protected:
    void SetUp() override
    {
        DeviceTest::SetUp();
        QString error;
        ASSERT_TRUE(fixtures::writePhoneImage(fixtures::demoDataFolder(), phoneDir_, {}, &error))
            << error.toStdString();
        app_ = fixtures::phoneAppFolder(phoneDir_);
        for (int i = 0; i < 4; ++i)
            ASSERT_TRUE(writeFile(app_ + QStringLiteral("/Documents/big/part%1.bin").arg(i),
                                  QByteArray(300 * 1024, char('a' + i))));
        ASSERT_TRUE(startModule());
        device_ = waitForDevice();
        ASSERT_NE(device_, nullptr);
        ASSERT_TRUE(connectResults_.back());
        g_phone = &phone_;
    }
    void TearDown() override
    {
        if (MobileDeviceFuncs == &g_wrapped)
            MobileDeviceFuncs = g_loaded;
        arm(-1, 0);
        DeviceTest::TearDown();
    }

    bool phoneGoneAnnounced()
    {
        return waitUntil([this] { return !disconnected_.empty(); });
    }

    // Brings the phone back: the module announces it and it connects and lists again.
    bool phoneUsableAgain()
    {
        arm(-1, 0);
        const size_t before = connected_.size();
        if (!phone_.control(QStringLiteral("attach 1")) || !waitUntil([&] { return connected_.size() > before; }))
            return false;
        QStringList apps;
        const uint32_t listed = connected_.back()->GetDirectories(QStringLiteral("/User/Applications/"), apps);
        return connectResults_.back() && listed == 0 && !apps.isEmpty();
    }

    QString app_;
    TAMoblieDevice* device_ = nullptr;
};

class ConnectVanishTest : public PhoneVanishTest {};
class ReadVanishTest : public PhoneVanishTest {};

}  // namespace

TEST_P(ConnectVanishTest, ConnectGivesUpAndThePhoneWorksWhenBack)
{
    const Vanish v = GetParam();
    ASSERT_TRUE(device_->DisConnect());
    installHooks();
    arm(v.step, v.call);
    bool connectedResult = false;
    {
        Watchdog watchdog(120);
        connectedResult = device_->Connect();
    }
    const bool vanished = g_vanished;
    EXPECT_TRUE(vanished) << "Connect never reached the step";
    // Past the file service the connection was made before the phone went; the next file
    // operation finds out. Before it, Connect must give up and hold no connection.
    const bool gaveUp =
        v.step == CopyValue ? true : (!connectedResult && !device_->Connected() && !device_->AFConnection());
    EXPECT_TRUE(gaveUp) << "Connect returned " << connectedResult;
    const bool announced = phoneGoneAnnounced();
    EXPECT_TRUE(announced) << "the module did not announce the phone gone";
    const bool again = phoneUsableAgain();
    EXPECT_TRUE(again) << "the phone did not connect again once back";
    faults::record("phone vanishes",
                   std::string("before ") + kStepNames[v.step] + " #" + std::to_string(v.call) + " in Connect",
                   vanished && gaveUp && announced && again);
}

INSTANTIATE_TEST_SUITE_P(EachStep, ConnectVanishTest,
                         ::testing::Values(Vanish{DeviceConnect, 1}, Vanish{IsPaired, 1}, Vanish{ValidatePairing, 1},
                                           Vanish{StartSession, 1}, Vanish{StartService, 1}, Vanish{ConnectionOpen, 1},
                                           Vanish{CopyValue, 1}, Vanish{CopyValue, 9}));

TEST_P(ReadVanishTest, TransferKeepsCompletedFilesAndSaysItIsIncomplete)
{
    const Vanish v = GetParam();
    installHooks();
    arm(v.step, v.call);
    const QString root = tmp_.path() + QStringLiteral("/Documents/QQRecList");
    std::vector<QString> lines;
    device::TransferCallbacks callbacks;
    callbacks.log = [&](const QString& text, int) { lines.push_back(text); };
    callbacks.connected = [this] { return connectResults_.back() && disconnected_.size() < connected_.size(); };
    device::TransferOutcome outcome;
    {
        Watchdog watchdog(120);
        device::TQQTransfer transfer(device_, callbacks);
        outcome = transfer.Run(root, QStringLiteral("cut"));
    }
    const bool vanished = g_vanished;
    EXPECT_TRUE(vanished) << "the transfer never reached the step";
    // Gone while the QQ app was still being looked for: nothing was copied and the search
    // says it found no QQ app. Gone later: the final line says the transfer is incomplete.
    const bool duringSearch = v.step == DirectoryOpen && v.call == 1;
    const bool reported = !lines.empty()
                          && (duringSearch ? outcome == device::TransferOutcome::NoQQ
                                                 && lines.front() == QStringLiteral("检测不到您的手机里安装了QQ")
                                           : outcome == device::TransferOutcome::Incomplete
                                                 && lines.back() == QStringLiteral("传输结束，但好像传输不完整！！！"));
    EXPECT_TRUE(reported) << (lines.empty() ? std::string() : lines.back().toStdString());

    // Every file on the computer is its phone twin, byte for byte.
    int intact = 0, damaged = 0;
    const QString target = root + QStringLiteral("/cut");
    QDirIterator it(target, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString pc = it.next();
        const QString rel = QDir(target).relativeFilePath(pc);
        const QString phone = rel.startsWith(QStringLiteral("Library/")) ? app_ + QLatin1Char('/') + rel
                                                                         : app_ + QStringLiteral("/Documents/") + rel;
        QFile a(pc), b(phone);
        const bool same = a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly) && a.readAll() == b.readAll();
        (same ? intact : damaged)++;
    }
    EXPECT_EQ(damaged, 0);
    std::printf("phone gone before %s #%d: %d files intact, %d damaged\n", kStepNames[v.step], v.call, intact, damaged);
    const bool again = phoneUsableAgain();
    EXPECT_TRUE(again);
    faults::record("phone vanishes",
                   std::string("before ") + kStepNames[v.step] + " #" + std::to_string(v.call) + " in a transfer",
                   vanished && reported && damaged == 0 && again);
}

INSTANTIATE_TEST_SUITE_P(EachRead, ReadVanishTest,
                         ::testing::Values(Vanish{DirectoryOpen, 1}, Vanish{DirectoryOpen, 6},
                                           Vanish{DirectoryRead, 40}, Vanish{FileInfoOpen, 25}, Vanish{FileRefOpen, 4},
                                           Vanish{FileRefRead, 1}, Vanish{FileRefRead, 12}));
