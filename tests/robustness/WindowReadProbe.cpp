// Reads data folders in the main window one after another, as a user does: the folder is
// taken, the account chosen, "读取该用户记录" pressed, then a friend's and a group's
// conversation opened by clicking them. Message boxes are recorded, not shown. After each
// read it prints one line, so the driving test knows how far it came even if a read
// crashes or never ends:
//   read <i>\t<friends>\t<friend messages>\t<groups>\t<group messages>\t<boxes>
// Usage: robustness_window_read SETTINGS_FILE (DATA_FOLDER ACCOUNT)...
#include "app/GridView.h"
#include "app/MainWindow.h"
#include "core/Settings.h"
#include "platform/FileDialog.h"
#include "platform/MessageBox.h"
#include "platform/Shell.h"
#include "platform/Workers.h"

#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include <cstdio>

namespace {

void clickRow(app::GridView* view, int row)
{
    view->scrollTo(view->model()->index(row, 0));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(view->model()->index(row, 0)).center());
}

QString boxesShown()
{
    QStringList boxes;
    for (const platform::ShownBox& box : platform::test::shownBoxes())
        boxes << (box.caption + QLatin1Char('|') + box.text).simplified().left(160);
    return boxes.join(QStringLiteral(" / "));
}

void readOne(TForm1& form, const QString& folder, const QString& account)
{
    platform::test::clearBoxes();
    form.selDs(folder);
    auto* accounts = form.findChild<QComboBox*>(QStringLiteral("ComboBox3"));
    accounts->setCurrentIndex(accounts->findText(account));
    form.findChild<QPushButton*>(QStringLiteral("BitBtn5"))->click();
    // The second friend and the first group, or whatever the lists hold.
    if (const int friends = form.friendList()->rowCount(); friends > 0)
        clickRow(form.friendList(), friends > 1 ? 1 : 0);
    auto* tabs = form.findChild<QTabWidget*>(QStringLiteral("cxPageControl1"));
    tabs->setCurrentIndex(1);
    if (form.groupList()->rowCount() > 0)
        clickRow(form.groupList(), 0);
    tabs->setCurrentIndex(0);
    QCoreApplication::processEvents();
}

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments().mid(1);
    if (args.size() < 1 || args.size() % 2 != 1) {
        std::fprintf(stderr, "usage: robustness_window_read SETTINGS_FILE (DATA_FOLDER ACCOUNT)...\n");
        return 2;
    }
    platform::test::recordBoxes(true);
    platform::test::answerDialogs(true);
    platform::test::recordShell(true);
    core::openSettings(args[0]);
    {
        TForm1 form;
        form.resize(954, 570);
        form.show();
        for (int i = 1; i + 1 < args.size(); i += 2) {
            readOne(form, args[i], args[i + 1]);
            const QString line = QStringLiteral("read %1\t%2\t%3\t%4\t%5\t%6\n")
                                     .arg(i / 2)
                                     .arg(form.friendList()->rowCount())
                                     .arg(form.friendMessageView()->rowCount())
                                     .arg(form.groupList()->rowCount())
                                     .arg(form.groupMessageView()->rowCount())
                                     .arg(boxesShown());
            std::fputs(line.toUtf8().constData(), stdout);
            std::fflush(stdout);
        }
    }
    platform::stopWorkers();
    core::closeSettings();
    return 0;
}
