// transfer_look: shows the one-key transfer window or the folder chooser for a screenshot.
//   transfer_look 14|14backup|13 OUT.png [SETTINGS_FILE]
// Window 14 talks to whatever USBMUXD_SOCKET_ADDRESS names (fakephone) for a few seconds;
// 14backup then presses its button (a phone that is not jailbroken: the backup).
#include "core/Settings.h"
#include "device/TransferFolderChooser.h"
#include "device/OneKeyTransferWindow.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QPixmap>
#include <QTimer>

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    const QStringList args = QApplication::arguments();
    if (args.size() < 3)
        return 2;
    core::openSettings(args.size() > 3 ? args[3] : core::Settings::defaultFilePath());
    QDialog* window = nullptr;
    if (args[1].startsWith(QLatin1String("14")))
        window = new TForm14(nullptr, {});
    else
        window = new TForm13(nullptr, {});
    window->show();
    QDeadlineTimer deadline(3000);
    while (!deadline.hasExpired())
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    if (args[1] == QLatin1String("14backup")) {
        // One picture while the backup runs, beside OUT.png.
        QString during = args[2];
        during.insert(during.size() - 4, QStringLiteral("-during"));
        QTimer::singleShot(1200, window, [window, during] { window->grab().save(during); });
        static_cast<TForm14*>(window)->cxButton1Click();
        QDeadlineTimer settle(500);
        while (!settle.hasExpired())
            QApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    const bool saved = window->grab().save(args[2]);
    delete window;
    core::closeSettings();
    return saved ? 0 : 1;
}
