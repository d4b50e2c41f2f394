// The main window frame: start-up restore, the data folder choice, "复制", "记忆", the
// tabs, closing, and the controls' starting states.
#include "MainWindowFixture.h"

#include "app/SmallControls.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>

namespace {
// The texts are sorted so the check does not depend on the order in which account folders are
// found on disk.
QStringList items(const QComboBox* box)
{
    QStringList list;
    for (int i = 0; i < box->count(); ++i)
        list << box->itemText(i);
    list.sort();
    return list;
}
}  // namespace

TEST_F(MainWindowTest, StartUpRestoresFolderAndLastAccount)
{
    const QString data = makeDataFolder("data", {"11111", "22222"});
    // The file is written before open(), which is when the window reads Path and LastID. Both
    // subfolders are all digits and are listed as accounts.
    writeSettings("[Global_QQ]\nShowHelp=1\n[Dirver_QQ]\nPath=" + data.toUtf8() + "\nLastID=22222\n");
    open();
    EXPECT_EQ(control<app::ButtonEdit>("cxButtonEdit1")->text(), data);
    EXPECT_EQ(items(control<QComboBox>("ComboBox3")), (QStringList{"11111", "22222"}));
    EXPECT_EQ(control<QComboBox>("ComboBox3")->currentText(), "22222");
    // With no Remember key, the box starts checked, and the restore above depends on that.
    EXPECT_TRUE(control<QCheckBox>("CheckBox2")->isChecked());
}

TEST_F(MainWindowTest, StartUpWithRememberOffRestoresNothing)
{
    const QString data = makeDataFolder("data", {"11111"});
    // Remember=0 stops the restore entirely, even with a valid Path and a LastID that exists.
    writeSettings("[Global_QQ]\nShowHelp=1\nRemember=0\n[Dirver_QQ]\nPath=" + data.toUtf8() + "\nLastID=11111\n");
    open();
    EXPECT_TRUE(control<app::ButtonEdit>("cxButtonEdit1")->text().isEmpty());
    EXPECT_EQ(control<QComboBox>("ComboBox3")->count(), 0);
    EXPECT_FALSE(control<QCheckBox>("CheckBox2")->isChecked());
}

TEST_F(MainWindowTest, StartUpWithLastIdGoneSelectsTheFirstAccount)
{
    const QString data = makeDataFolder("data", {"11111"});
    // If LastID names no subfolder, the first account is selected instead of leaving the box
    // empty.
    writeSettings("[Global_QQ]\nShowHelp=1\n[Dirver_QQ]\nPath=" + data.toUtf8() + "\nLastID=22222\n");
    open();
    EXPECT_EQ(control<QComboBox>("ComboBox3")->currentText(), "11111");
}

TEST_F(MainWindowTest, StartUpWithMissingPathLeavesTheBoxesEmptyAndSaysNothing)
{
    // A Path that does not exist leaves both boxes empty and shows no message, and the stored Path
    // is left as it was rather than erased.
    writeSettings("[Global_QQ]\nShowHelp=1\n[Dirver_QQ]\nPath=" + dir.filePath("gone").toUtf8() + "\nLastID=11111\n");
    open();
    EXPECT_TRUE(control<app::ButtonEdit>("cxButtonEdit1")->text().isEmpty());
    EXPECT_EQ(control<QComboBox>("ComboBox3")->count(), 0);
    EXPECT_TRUE(platform::test::shownBoxes().empty());
    EXPECT_EQ(readSetting("Dirver_QQ", "Path"), dir.filePath("gone"));
}

TEST_F(MainWindowTest, StartUpRestoresAChineseFolderPath)
{
    // A non-ASCII path written as UTF-8 must read back unchanged, with its one account selected.
    const QString data = makeDataFolder(QStringLiteral("传输/8月18号的聊天记录"), {"12345678"});
    writeSettings("[Global_QQ]\nShowHelp=1\n[Dirver_QQ]\nPath=" + data.toUtf8() + "\n");
    open();
    EXPECT_EQ(control<app::ButtonEdit>("cxButtonEdit1")->text(), data);
    EXPECT_EQ(control<QComboBox>("ComboBox3")->currentText(), "12345678");
}

TEST_F(MainWindowTest, HelpTimerStartsOnlyWhenShowHelpIsOff)
{
    // With no ShowHelp key, the help timer starts as a 500 ms single shot.
    writeSettings("[Other]\nx=1\n");
    open();
    QTimer* timer = control<QTimer>("Timer1");
    EXPECT_TRUE(timer->isActive());
    EXPECT_EQ(timer->interval(), 500);
    EXPECT_TRUE(timer->isSingleShot());
    // The window and the settings are released before the file is rewritten, so the second open
    // reads the new content.
    form.reset();
    core::closeSettings();

    writeSettings("[Global_QQ]\nShowHelp=1\n");
    open();
    EXPECT_FALSE(control<QTimer>("Timer1")->isActive());
}

TEST_F(MainWindowTest, CreationDoesNotWriteTheSettingsFile)
{
    // With the file removed, merely creating the window must not write it back.
    QFile::remove(settingsFile);
    open();
    EXPECT_FALSE(QFile::exists(settingsFile));
}

TEST_F(MainWindowTest, TransferRootIsRecDGluedToQQRecList)
{
    writeSettings("[Global]\nRecD=" + dir.filePath("data").toUtf8() + "\n");
    open(false);
    // The fixed folder name is appended right after RecD with no separator, so a RecD without a
    // trailing slash yields a sibling path beside "data".
    EXPECT_EQ(form->transferRoot(), dir.filePath("dataQQRecList"));
}

TEST_F(MainWindowTest, FolderBrowserCancelChangesNothing)
{
    const QString data = makeDataFolder("data", {"11111"});
    writeSettings("[Global_QQ]\nShowHelp=1\n[Dirver_QQ]\nPath=" + data.toUtf8() + "\n");
    open();
    // With an empty answer queued, selD acts as if the browser was cancelled. A pending count of
    // zero shows the answer was consumed.
    platform::test::pushFolder(QString());
    form->selD();
    EXPECT_EQ(platform::test::pendingAnswers(), 0);
    EXPECT_EQ(control<app::ButtonEdit>("cxButtonEdit1")->text(), data);
    EXPECT_EQ(control<QComboBox>("ComboBox3")->currentText(), "11111");
    EXPECT_EQ(readSetting("Dirver_QQ", "Path"), data);
}

TEST_F(MainWindowTest, FolderBrowserChoiceFillsTheBoxesAndWritesPath)
{
    const QString data = makeDataFolder("chosen", {"11111", "22222"});
    writeSettings("[Global_QQ]\nShowHelp=1\n[Dirver_QQ]\nLastID=22222\n");
    open();
    platform::test::pushFolder(data);
    // LastID=22222 selects that account once the folder is chosen, and LastID itself is left
    // unwritten.
    form->selD();
    EXPECT_EQ(control<app::ButtonEdit>("cxButtonEdit1")->text(), data);
    EXPECT_EQ(control<QComboBox>("ComboBox3")->currentText(), "22222");
    EXPECT_EQ(readSetting("Dirver_QQ", "Path"), data);
    EXPECT_EQ(readSetting("Dirver_QQ", "LastID"), "22222") << "choosing a folder reads no account";
}

TEST_F(MainWindowTest, FolderWithoutAccountsStillWritesPath)
{
    const QString data = makeDataFolder("old", {"11111"});
    const QString none = makeDataFolder("none", {"abcde", "1234"});
    open();
    form->selDs(data);
    ASSERT_EQ(control<QComboBox>("ComboBox3")->count(), 1);
    // Neither "abcde" nor "1234" counts as an account here, yet the folder is still shown and
    // stored.
    form->selDs(none);
    EXPECT_EQ(control<app::ButtonEdit>("cxButtonEdit1")->text(), none);
    EXPECT_EQ(control<QComboBox>("ComboBox3")->count(), 0);
    // An index of -1 shows that the previous folder's account was removed, not kept.
    EXPECT_EQ(control<QComboBox>("ComboBox3")->currentIndex(), -1);
    EXPECT_EQ(readSetting("Dirver_QQ", "Path"), none);
}

TEST_F(MainWindowTest, FolderButtonGoesToTheBrowserWhenThereAreNoTransferFolders)
{
    const QString data = makeDataFolder("picked", {"11111"});
    open();
    // The transfer root exists but has no folders in it, so the edit's button goes straight to the
    // folder browser.
    QDir().mkpath(form->transferRoot());  // exists, but empty
    platform::test::pushFolder(data);
    control<app::ButtonEdit>("cxButtonEdit1")->button()->click();
    EXPECT_EQ(platform::test::pendingAnswers(), 0);
    EXPECT_EQ(control<app::ButtonEdit>("cxButtonEdit1")->text(), data);
}

TEST_F(MainWindowTest, ToolbarFolderButtonChoosesTheFolderToo)
{
    const QString data = makeDataFolder("picked", {"11111"});
    open();
    platform::test::pushFolder(data);
    // The toolbar action takes the same folder-choosing path as the edit's button.
    control<QAction>("dxBarButton18")->trigger();
    EXPECT_EQ(control<app::ButtonEdit>("cxButtonEdit1")->text(), data);
}

TEST_F(MainWindowTest, CopyPutsTheAccountOnTheClipboardAndSaysSo)
{
    open();
    // With no account selected, the copy still runs: it puts empty text on the clipboard and shows
    // the same notice.
    ASSERT_EQ(control<QComboBox>("ComboBox3")->count(), 0);
    QTest::mouseClick(control<app::LinkLabel>("cxLabel4"), Qt::LeftButton);
    EXPECT_EQ(platform::test::clipboardText(), "");
    ASSERT_EQ(platform::test::shownBoxes().size(), 1u);
    EXPECT_EQ(platform::test::shownBoxes()[0].text, "已经复制！");
    EXPECT_EQ(platform::test::shownBoxes()[0].caption, "提示");
    EXPECT_EQ(platform::test::shownBoxes()[0].icon, platform::BoxIcon::Information);

    // The boxes are cleared so the next count reflects only the second click.
    platform::test::clearBoxes();
    form->selDs(makeDataFolder("data", {"11111"}));
    QTest::mouseClick(control<app::LinkLabel>("cxLabel4"), Qt::LeftButton);
    EXPECT_EQ(platform::test::clipboardText(), "11111");
    EXPECT_EQ(platform::test::shownBoxes().size(), 1u);
}

TEST_F(MainWindowTest, RememberBoxWritesItsState)
{
    open();
    QCheckBox* remember = control<QCheckBox>("CheckBox2");
    // The box starts checked because the fixture's settings have no Remember key.
    ASSERT_TRUE(remember->isChecked());
    // Each click writes the new state at once, "0" then "1", without waiting for the window to
    // close.
    remember->click();
    EXPECT_EQ(readSetting("Global_QQ", "Remember"), "0");
    remember->click();
    EXPECT_EQ(readSetting("Global_QQ", "Remember"), "1");
}

TEST_F(MainWindowTest, FailedSettingsWriteIsReported)
{
    open();
    // The settings file's folder replaced by a plain file: nothing can be written there.
    QDir(dir.filePath("settings")).removeRecursively();
    ASSERT_TRUE(testsupport::writeFile(dir.filePath("settings"), "not a folder"));
    control<QCheckBox>("CheckBox2")->click();
    ASSERT_EQ(platform::test::shownBoxes().size(), 1u);
    EXPECT_EQ(platform::test::shownBoxes()[0].caption, "错误");
    EXPECT_TRUE(platform::test::shownBoxes()[0].text.contains(settingsFile));
}

TEST_F(MainWindowTest, TabsShowTheirOwnViews)
{
    open();
    auto* tabs = control<QTabWidget>("cxPageControl1");
    auto* refresh = control<QPushButton>("cxButton2");
    auto* header = control<QWidget>("headerBar");
    auto* friendMessages = form->friendMessageView();
    auto* groupMessages = form->groupMessageView();
    ASSERT_EQ(tabs->currentIndex(), 0);
    // Captured by reference, so the same checks can run again after switching back to the first
    // tab.
    auto shownOnFriendsTab = [&] {
        EXPECT_TRUE(refresh->isVisible());
        EXPECT_TRUE(header->isVisible());
        EXPECT_TRUE(friendMessages->isVisible());
        EXPECT_FALSE(groupMessages->isVisible());
    };
    shownOnFriendsTab();
    // On the group tab, the refresh button, the header bar and the friend view are hidden.
    tabs->setCurrentIndex(1);
    EXPECT_FALSE(refresh->isVisible());
    EXPECT_FALSE(header->isVisible());
    EXPECT_FALSE(friendMessages->isVisible());
    EXPECT_TRUE(groupMessages->isVisible());
    // Both views share one place; without the header bar the group view reaches higher:
    // only the date bar (the jump to a date, for both views) takes the header's place.
    EXPECT_EQ(friendMessages->parentWidget(), groupMessages->parentWidget());
    EXPECT_EQ(groupMessages->geometry().left(), 0);
    auto* dateBar = control<QWidget>("Panel11");
    // The date bar sits at the header bar's height, and the group view starts right below the date
    // bar's bottom edge.
    EXPECT_EQ(dateBar->mapTo(form.get(), QPoint(0, 0)).y(), header->mapTo(form.get(), QPoint(0, 0)).y());
    EXPECT_EQ(groupMessages->mapTo(form.get(), QPoint(0, 0)).y(),
              dateBar->mapTo(form.get(), QPoint(0, dateBar->height())).y());
    tabs->setCurrentIndex(0);
    shownOnFriendsTab();
}

TEST_F(MainWindowTest, ClosingClosesTheConnection)
{
    QTemporaryDir data;
    // A real database file with one table lets the store's open succeed.
    ASSERT_TRUE(testsupport::execSql(data.filePath("QQ.db"), "create table t(x int)"));
    open();
    QString error;
    ASSERT_TRUE(form->recordStore().UniC1.open(data.filePath("QQ.db"), &error)) << error.toStdString();
    // close() runs the window's close handling, which must close the connection it holds.
    form->close();
    EXPECT_FALSE(form->recordStore().UniC1.isOpen());
}

TEST_F(MainWindowTest, StartingStateOfTheFrame)
{
    open();
    EXPECT_EQ(form->windowTitle(), "Chatvane 130608");
    EXPECT_EQ(form->size(), QSize(954, 570));

    struct Caption {
        const char* name;
        const char* text;
        bool visible;
    };
    // The trailing spaces are part of each caption and must match exactly.
    const Caption toolbar[] = {
        {"dxBarButton18", "打开QQ记录文件夹   ", true},
        {"dxBarButton23", "一键传输   ", true},
        {"dxBarButton19", "帮助   ", true},
        {"dxBarButton22", "官方网站   ", true},
        {"dxBarButton20", "关于    ", true},
    };
    for (const Caption& c : toolbar) {
        QAction* action = control<QAction>(c.name);
        EXPECT_EQ(action->text(), QString::fromUtf8(c.text)) << c.name;
        EXPECT_EQ(action->isVisible(), c.visible) << c.name;
    }

    auto* tabs = control<QTabWidget>("cxPageControl1");
    EXPECT_EQ(tabs->tabText(0), "  有记录的好友  ");
    EXPECT_EQ(tabs->tabText(1), "  有记录的群  ");
    EXPECT_EQ(control<QWidget>("leftColumn")->width(), 249);

    auto* refresh = control<QPushButton>("cxButton2");
    EXPECT_EQ(refresh->size(), QSize(17, 17));
    EXPECT_EQ(refresh->toolTip(), "刷新列表");
    // The refresh button starts disabled.
    EXPECT_FALSE(refresh->isEnabled());
    EXPECT_FALSE(control<QWidget>("Panelimg")->isVisible());
    EXPECT_EQ(control<QWidget>("Panelimg")->size(), QSize(245, 45));

    EXPECT_EQ(control<QWidget>("headerBar")->height(), 44);
    auto* search = control<QPushButton>("BitBtn6");
    EXPECT_EQ(search->text(), "搜索");
    EXPECT_EQ(search->toolTip(), "搜索后在列表中点击右键试试！");
    EXPECT_FALSE(search->isEnabled());
    EXPECT_EQ(control<QCheckBox>("CheckBox1")->text(), "倒序");
    EXPECT_EQ(control<QPushButton>("cxButton3")->text(), "高级导出");
    EXPECT_EQ(control<QPushButton>("cxButton1")->text(), "导出");
    EXPECT_FALSE(control<QWidget>("Panel10")->isVisible());
    EXPECT_FALSE(control<QWidget>("Panel4")->isVisible());
    EXPECT_EQ(control<QLabel>("Image1")->size(), QSize(40, 40));
    // Even before any account is read, Image2 already holds a picture.
    EXPECT_FALSE(control<QLabel>("Image2")->pixmap().isNull()) << "default head picture";

    EXPECT_EQ(control<QWidget>("bottomBar")->height(), 60);
    auto* folderBox = control<app::ButtonEdit>("cxButtonEdit1");
    EXPECT_EQ(folderBox->width(), 405);
    EXPECT_TRUE(folderBox->edit()->isReadOnly());
    EXPECT_EQ(folderBox->button()->text(), "…");
    auto* accounts = control<QComboBox>("ComboBox3");
    EXPECT_EQ(accounts->width(), 182);
    EXPECT_FALSE(accounts->isEditable());
    auto* copy = control<app::LinkLabel>("cxLabel4");
    EXPECT_EQ(copy->text(), "复制");
    EXPECT_TRUE(copy->font().underline());
    EXPECT_EQ(copy->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_EQ(control<QCheckBox>("CheckBox2")->text(), "记忆");
    EXPECT_EQ(control<QPushButton>("BitBtn5")->text(), "读取该用户记录");

    // Both message views use a custom context menu policy, so right-clicks reach the window's own
    // menu, whose command text is checked here.
    EXPECT_EQ(form->contextCommand()->text(), "查看该条记录的上下文");
    EXPECT_EQ(form->friendMessageView()->contextMenuPolicy(), Qt::CustomContextMenu);
    EXPECT_EQ(form->groupMessageView()->contextMenuPolicy(), Qt::CustomContextMenu);
    EXPECT_FALSE(form->pictureList()->isVisible());
}

// With both export buttons showing, a count of any length fits the header bar: the window
// keeps its width (it used to widen for a long count and never shrink back).
TEST_F(MainWindowTest, ALongCountNeverWidensTheWindow)
{
    open();
    // Both export panels are shown to leave the least room in the header bar, and events are
    // processed so the layout settles before the width is recorded.
    control<QWidget>("Panel10")->show();
    control<QWidget>("Panel4")->show();
    QApplication::processEvents();
    const int width = form->width();
    for (const char* count : {"共 12345678 条", "共 2 条"}) {
        control<QLabel>("Label1")->setText(QString::fromUtf8(count));
        QApplication::processEvents();
        EXPECT_EQ(form->width(), width) << count;
        // Besides the width staying the same, the minimum size hint must not exceed it, or a later
        // layout pass could force the window wider.
        EXPECT_LE(form->minimumSizeHint().width(), width) << count;
        // The count label must still be wide enough for its full text, so the fit does not come
        // from clipping the label.
        EXPECT_GE(control<QLabel>("Label1")->width(),
                  control<QLabel>("Label1")->fontMetrics().horizontalAdvance(QString::fromUtf8(count)))
            << count;
    }
}
