// Chatvane's start-up: the settings first, then the application, its fonts, Qt's Chinese
// texts, its style, the main window and the hidden busy notice, the message loop, then the
// background downloads stopped, and the settings released last.
#include "app/AppLook.h"
#include "app/BusyNoticeWindow.h"
#include "app/MainWindow.h"
#include "core/Settings.h"
#include "core/Version.h"
#include "platform/MessageBox.h"
#include "platform/Workers.h"

#include <QApplication>

int main(int argc, char** argv)
{
    core::openSettings(core::Settings::defaultFilePath());
    int exitCode = 0;
    {
        QApplication application(argc, argv);
        QApplication::setApplicationName(QString::fromUtf8(core::kAppTitle));
        QApplication::setQuitOnLastWindowClosed(true);
        app::installFonts(application);
        app::installQtTranslations(application);

        QString styleError;
        if (!app::applyNamedStyle(application, QString::fromUtf8(app::kStartupStyle), &styleError))
            platform::fail(nullptr, styleError);

        {
            TForm1 form1;
            TForm7 form7(&form1);
            form1.show();
            exitCode = application.exec();
        }
        platform::stopWorkers();
    }
    core::closeSettings();
    return exitCode;
}
