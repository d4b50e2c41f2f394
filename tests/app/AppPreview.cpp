// Opens the main window over the settings file given as the first argument and, with
// "--busy", the busy notice over it; for looking at the windows under a virtual display.
#include "app/AppLook.h"
#include "app/BusyNotice.h"
#include "app/BusyNoticeWindow.h"
#include "app/MainWindow.h"
#include "app/Settings.h"

#include <QApplication>
#include <QTimer>

#include <memory>

int main(int argc, char** argv)
{
    if (argc < 2)
        return 2;
    app::openSettings(QString::fromLocal8Bit(argv[1]));
    int rc = 0;
    {
        QApplication application(argc, argv);
        app::installFonts(application);
        QString error;
        app::applyNamedStyle(application, app::kStartupStyle, &error);
        TForm1 form1;
        TForm7 form7(&form1);
        form1.show();
        std::unique_ptr<app::BusyNotice> busy;
        if (application.arguments().contains(QStringLiteral("--busy")))
            QTimer::singleShot(300, [&] { busy = std::make_unique<app::BusyNotice>(&form1, QStringLiteral("正在刷新好友列表，请稍候...")); });
        if (application.arguments().contains(QStringLiteral("--groups")))
            QTimer::singleShot(300, [&] { form1.findChild<QWidget*>("cxPageControl1")->setProperty("currentIndex", 1); });
        rc = application.exec();
    }
    app::closeSettings();
    return rc;
}
