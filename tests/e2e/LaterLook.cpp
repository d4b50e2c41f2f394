// A look at the demo's account in the layout of later QQ versions as a user meets it: writes
// the demo data folder (with the QQNT folder for "nt"), opens the main window on it, picks the
// account and presses "读取该用户记录". "groups" then shows the discussion group, "video"
// double-clicks the short video of 林晓's conversation. For screenshots under Xvfb; not a
// test. Usage: later_look nt|friends|groups|video FOLDER SETTINGS_FILE
#include "app/AppLook.h"
#include "app/MainWindow.h"
#include "core/Settings.h"
#include "fixtures/DemoData.h"
#include "fixtures/Writer.h"

#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc < 4) {
        std::fprintf(stderr, "usage: later_look nt|friends|groups|video FOLDER SETTINGS_FILE\n");
        return 2;
    }
    const QString mode = QString::fromLocal8Bit(argv[1]);
    const QString folder = QString::fromLocal8Bit(argv[2]);
    fixtures::DataFolder data = fixtures::demoDataFolder();
    data.qqnt = mode == QLatin1String("nt");
    QString error;
    if (!fixtures::writeDataFolder(data, folder, &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    core::openSettings(QString::fromLocal8Bit(argv[3]));
    QApplication application(argc, argv);
    app::installFonts(application);
    app::applyNamedStyle(application, app::kStartupStyle, &error);
    TForm1 form;
    form.resize(1100, 640);
    form.show();
    form.selDs(folder);
    auto* accounts = form.findChild<QComboBox*>(QStringLiteral("ComboBox3"));
    accounts->setCurrentIndex(accounts->findText(QLatin1String(fixtures::demo::LaterAccount)));
    QTimer::singleShot(300, [&] {
        form.findChild<QPushButton*>(QStringLiteral("BitBtn5"))->click();
        if (mode == QLatin1String("friends") || mode == QLatin1String("video")) {
            app::GridView* friends = form.friendList();
            for (int row = 0; row < friends->rowCount(); ++row)
                if (friends->displayText(row, 2) == QLatin1String("385920174")) {
                    friends->selectRow(row);
                    emit friends->clicked(friends->model()->index(row, 0));
                }
        }
        if (mode == QLatin1String("groups")) {
            form.findChild<QTabWidget*>(QStringLiteral("cxPageControl1"))->setCurrentIndex(1);
            app::GridView* groups = form.findChild<app::GridView*>(QStringLiteral("cxGridDBTableView3"));
            groups->selectRow(1);
            emit groups->clicked(groups->model()->index(1, 0));
        }
        if (mode == QLatin1String("video")) {
            app::GridView* messages = form.friendMessageView();
            messages->selectRow(8);
            emit messages->doubleClicked(messages->model()->index(8, 0));
        }
    });
    return application.exec();
}
