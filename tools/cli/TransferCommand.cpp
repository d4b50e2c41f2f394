// chatvane-cli transfer NAME [--overwrite]: the one-key transfer from the connected
// jailbroken phone into the transfer root, with the transfer window's log lines on stdout.
#include "Commands.h"

#include "core/Settings.h"
#include "device/AMobileDevice.h"
#include "device/AMobileDeviceModule.h"
#include "device/QQTransfer.h"
#include "platform/ProgressLine.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

namespace cli {
namespace {

// How long to wait for the phone to be announced after subscribing.
constexpr int kWaitForPhoneMs = 5000;

void printLog(const QString& text, int)
{
    // Each caption is flushed at once, so log lines appear as the transfer goes.
    std::fputs((device::logCaption(text) + QLatin1Char('\n')).toUtf8().constData(), stdout);
    std::fflush(stdout);
}

}  // namespace

int runTransfer(const CliArgs& args)
{
    // Backup transfers go to their own handler before the name check, because that handler runs
    // its own checks.
    if (args.has(QStringLiteral("--via-backup")))
        return runTransferViaBackup(args);
    const QString name = args.positional.value(0).trimmed();
    const QString root = core::transferRoot(core::settings());
    const QString refusal = transferNameRefusal(name, root, args.has(QStringLiteral("--overwrite")));
    if (!refusal.isEmpty())
        return fail(refusal);

    TAMobileDeviceModule module;
    // The global points at this local module only for this run; it is set back to null before the
    // module goes out of scope.
    MobileDeviceModule = &module;
    TAMoblieDevice* phone = nullptr;
    bool connected = false;
    // The device is recorded even when `Connect()` fails, but `connected` is set only on success.
    // The greeting falls back to a generic name when the device name is blank.
    module.setOnDeviceConnect([&](TAMobileDeviceModule*, TAMoblieDevice* device) {
        phone = device;
        if (!device->Connect())
            return;
        connected = true;
        printLog(device->DeviceDetailInfo().DeviceName.trimmed().isEmpty()
                     ? QStringLiteral("iPhone 已经连接!")
                     : device->DeviceDetailInfo().DeviceName + QStringLiteral(" 已经连接!"),
                 device::kIconConnected);
    });
    module.setOnDeviceDisconnect([&](TAMobileDeviceModule*, TAMoblieDevice*) { connected = false; });
    // The status starts at failure. Only a `Complete` transfer sets it to 0; the other branches
    // print through `fail` and keep 1.
    int code = 1;
    if (!module.InitialModule()) {
        fail(QStringLiteral("初始化模块失败...请确保您已经安装iTunes(V10以上版本)"));
    } else if (!module.Subscribe()) {
        fail(QStringLiteral("无法订阅，相关服务故障或未能启动服务！"));
    } else {
        // Events are processed in slices of up to 50 ms until the phone connects or 5000 ms pass,
        // so the connect handler can run.
        QDeadlineTimer deadline(kWaitForPhoneMs);
        while (!connected && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        int icon = 0;
        // `transferRefusal` also sets `icon`, which picks the `--via-backup` hint below.
        const QString refusal = device::transferRefusal(connected, phone, &icon);
        if (!refusal.isEmpty()) {
            // A phone that is not jailbroken goes through a backup of it.
            fail(icon == device::kIconUseManual ? refusal + QStringLiteral(" (--via-backup)") : refusal);
        } else {
            device::TransferCallbacks callbacks;
            // On a terminal one progress line stands for the per-file lines.
            platform::ProgressLine line(QStringLiteral("传输"), true);
            qint64 copied = 0;
            // While the progress line is drawing, per-file copy lines are left out and every other
            // line is printed; when it is not drawing, every line is printed.
            callbacks.log = [&line](const QString& text, int icon) {
                if (!line.drawing() || icon != device::kIconFileCopied)
                    line.print(device::logCaption(text));
            };
            // The steps add up to a running total, and `update` is called with a total of 0.
            callbacks.progressStep = [&line, &copied](uint32_t step) {
                copied += step;
                line.update(copied, 0);
            };
            // The transfer asks this callback, so a disconnect seen by the module's handler
            // reaches it.
            callbacks.connected = [&] { return connected; };
            device::TQQTransfer transfer(phone, callbacks);
            switch (transfer.RunReplacing(root, name)) {
            case device::TransferOutcome::Complete:
                code = 0;
                break;
            case device::TransferOutcome::NoQQ:
                fail(QStringLiteral("检测不到您的手机里安装了QQ"));
                break;
            default:
                fail(QStringLiteral("传输结束，但好像传输不完整！！！"));
                break;
            }
        }
    }
    MobileDeviceModule = nullptr;
    return code;
}

}  // namespace cli
