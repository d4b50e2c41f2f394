// Opens the help or the about window, or the main window with the update check run against
// a web service, over the settings file given first; for looking at them under a virtual
// display. Arguments after the settings file:
//   help [--onekey]     the help window (with the one-key transfer line uncovered)
//   about               the about window, after the shake of the main window
//   update              the main window with the update file applied (server list from the settings)
#include "app/AboutWindow.h"
#include "app/AppLook.h"
#include "app/HelpWindow.h"
#include "app/MainWindow.h"
#include "core/Settings.h"
#include "app/UpdateApplier.h"
#include "online/UpdateCheck.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QTimer>

int main(int argc, char** argv)
{
    if (argc < 3)
        return 2;
    core::openSettings(QString::fromLocal8Bit(argv[1]));
    int rc = 0;
    {
        QApplication application(argc, argv);
        app::installFonts(application);
        QString error;
        app::applyNamedStyle(application, app::kStartupStyle, &error);
        const QStringList args = application.arguments();
        const QString what = args.at(2);
        TForm1 form1;
        form1.move(40, 40);
        form1.show();
        app::UpdateApplier applier({&form1,
                                    form1.findChild<QAction*>(QStringLiteral("dxBarButton23")),
                                    form1.findChild<QWidget*>(QStringLiteral("Panel4")),
                                    form1.findChild<QWidget*>(QStringLiteral("Panelimg")),
                                    form1.findChild<QLabel*>(QStringLiteral("Image6")),
                                    {}},
                                   nullptr);
        if (what == QLatin1String("help")) {
            if (args.contains(QStringLiteral("--onekey")))
                online::runValues().onekey = QStringLiteral("yes");
            QTimer::singleShot(300, &form1, [&form1] { app::openHelpWindow(&form1); });
        } else if (what == QLatin1String("about")) {
            QTimer::singleShot(300, &form1, [&form1] { app::showAboutWithShake(&form1); });
        } else if (what == QLatin1String("update")) {
            applier.startUpdateCheck();
        }
        rc = application.exec();
    }
    core::closeSettings();
    return rc;
}
