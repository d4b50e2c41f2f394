// The main window reads, browses, searches, opens pictures and voice clips and exports the
// demo data; after every step the data folder is byte for byte as it was, apart from the
// two files of the contact list cache.
#include "FaultTally.h"
#include "app/ServiceProcess.h"
#include "e2e/BrowseWindow.h"
#include "core/Settings.h"
#include "export/ExportWindow.h"
#include "fixtures/DemoData.h"
#include "platform/FileDialog.h"
#include "support/TestSupport.h"

#include <QAction>
#include <QFileInfo>
#include <map>
#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>

using namespace browsetest;

namespace {

// Below, the values "1" and "3" in this column are counted as pictures and voice clips.
constexpr int kTypeItem = 6;  // the friend message view's hidden message type

class NothingLostWindowTest : public BrowseWindowTest {
protected:
    void SetUp() override
    {
        BrowseWindowTest::SetUp();
        // SDL's dummy audio driver lets voice clips play without a sound device.
        qputenv("SDL_AUDIODRIVER", "dummy");
        ASSERT_NE(service.port(), 0) << service.startError().toStdString();
        // Both servers point at the test service, as in the CLI test's settings file.
        core::settings().writeString(QStringLiteral("Online"), QStringLiteral("Server1"), service.base());
        core::settings().writeString(QStringLiteral("Online"), QStringLiteral("Server2"), service.base());
        // Exports go into a private out folder, outside the data folder being checked.
        QDir().mkpath(privatePath(QStringLiteral("out")));
    }

    // The two files a read may write into each account folder.
    QStringList ignored() const
    {
        // Two accounts with two files each give four relative paths. These match the ignore list
        // the CLI test builds.
        QStringList files;
        for (const char* qq : {fixtures::demo::FirstAccount, fixtures::demo::SecondAccount}) {
            const QString folder = QStringLiteral("contents/") + QString::fromLatin1(qq) + QLatin1Char('/');
            files << folder + QStringLiteral("VeskQQList.xml") << folder + QStringLiteral("QQFriendList.xms");
        }
        return files;
    }

    void check(const QByteArray& before, const std::string& step)
    {
        // The step name goes into both the failure message and the tally, so a change is tied to
        // the step that caused it.
        const bool same = testsupport::treeDigest(dataFolder(), ignored()) == before;
        EXPECT_TRUE(same) << "the data folder changed after: " << step;
        faults::record("nothing lost (window)", step, same);
    }

    // Runs `action`; every modal window it opens is handed to `onModal` (or closed).
    static void withModals(const std::function<void()>& action, const std::function<void(QWidget*)>& onModal = {})
    {
        // The 10 ms timer runs while action() is inside a modal window's event loop. Each tick
        // hands any active modal window to onModal first and then closes it, which lets action()
        // return.
        QTimer poll;
        poll.setInterval(10);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            if (!modal)
                return;
            if (onModal)
                onModal(modal);
            modal->close();
        });
        poll.start();
        // The timer only fires while events are processed. An action that opens no modal window
        // simply runs and returns.
        action();
        poll.stop();
    }

    ServiceProcess service;
};

}  // namespace

TEST_F(NothingLostWindowTest, BrowsingOpeningAndExportingLeaveTheDataFolderAsItWas)
{
    // The baseline is taken after the folder is opened, so only changes made by the later steps
    // are counted.
    openOn(fixtures::demoDataFolder());
    const QByteArray before = testsupport::treeDigest(dataFolder(), ignored());

    for (const char* account : {fixtures::demo::FirstAccount, fixtures::demo::SecondAccount}) {
        const std::string qq(account);
        // Message boxes are cleared before each read, so shownBoxes() reports only the boxes this
        // read raised.
        platform::test::clearBoxes();
        read(QString::fromLatin1(account));
        check(before, qq + ": read");
        EXPECT_TRUE(shownBoxes().isEmpty()) << shownBoxes().join('\n').toStdString();

        app::GridView* friends = grid("cxGrid1TableView1");
        app::GridView* messages = grid("cxGridDBTableView1");
        ASSERT_GT(friends->rowCount(), 0);
        // Clicking every friend row loads each conversation in turn.
        for (int row = 0; row < friends->rowCount(); ++row)
            clickRow(friends, row);
        check(before, qq + ": every friend's conversation");

        auto* tabs = control<QTabWidget>("cxPageControl1");
        // Tab 1 holds the group lists, and tab 0 is restored after the group steps so the friend
        // grids are usable again.
        tabs->setCurrentIndex(1);
        app::GridView* groups = grid("cxGridDBTableView3");
        for (int row = 0; row < groups->rowCount(); ++row)
            clickRow(groups, row);
        // A group message is opened only if the selected group has any. The double-click on column
        // 3 of the first row runs inside withModals so that any window it opens gets closed.
        if (grid("cxGridDBTableView4")->rowCount() > 0)
            withModals([&] {
                emit grid("cxGridDBTableView4")->doubleClicked(grid("cxGridDBTableView4")->model()->index(0, 3));
            });
        check(before, qq + ": every group's conversation, a group message opened");
        tabs->setCurrentIndex(0);

        // The friend with pictures and voice: open some of each kind.
        const QString pal =
            QString::fromLatin1(qq == fixtures::demo::FirstAccount ? fixtures::demo::FriendWithPictures
                                                                   : fixtures::demo::SecondFriendWithPictures);
        // Only the friend whose column-2 text equals pal is clicked, which fills the messages grid
        // with that friend's conversation.
        for (int row = 0; row < friends->rowCount(); ++row)
            if (friends->displayText(row, 2) == pal)
                clickRow(friends, row);
        ASSERT_GT(messages->rowCount(), 0);
        std::map<QString, int> opened;
        // At most two messages of each type are opened. For example, types 0,1,1,1,3 open rows 0
        // to 2 and row 4, and the third "1" is skipped.
        for (int row = 0; row < messages->rowCount(); ++row) {
            const QString type = messages->displayText(row, kTypeItem);
            if (opened[type] >= 2)
                continue;
            ++opened[type];
            withModals([&] { emit messages->doubleClicked(messages->model()->index(row, 2)); });
        }
        EXPECT_GE(opened[QStringLiteral("1")], 1) << "pictures opened";
        EXPECT_GE(opened[QStringLiteral("3")], 1) << "voice clips opened";
        check(before, qq + ": pictures, voice clips and texts opened");

        control<QLineEdit>("Edit1")->setText(QStringLiteral("的"));
        control<QPushButton>("BitBtn6")->click();
        if (messages->rowCount() > 0) {
            messages->focusRow(0, true);
            withModals([&] { form().contextCommand()->trigger(); });
        }
        check(before, qq + ": search and context");

        // Each account gets its own output prefix, such as out/<account>.html.
        const QString out = privatePath(QStringLiteral("out/")) + QString::fromLatin1(account);
        // The export window opens modally. onModal gives its save dialog a path and runs its
        // export, and then withModals closes it.
        withModals([&] { control<QPushButton>("cxButton3")->click(); },
                   [&](QWidget* modal) {
                       if (auto* exportWindow = dynamic_cast<exporting::TForm11*>(modal)) {
                           platform::test::pushSaveFile(out + QStringLiteral(".html"));
                           exportWindow->cxButton3Click();
                       }
                   });
        // A paged export writes "_第1页.html" after the prefix, while a single-page export writes
        // ".html", so either file passes.
        EXPECT_TRUE(QFileInfo::exists(out + QStringLiteral("_第1页.html"))
                    || QFileInfo::exists(out + QStringLiteral(".html")));
        check(before, qq + ": HTML export");

        // Each grid export click gets the path and filter for its own save dialog: first .xls,
        // then .htm. Both results must be non-empty.
        platform::test::pushSaveFile(out + QStringLiteral(".xls"), QStringLiteral("Excel文件 (*.xls)"));
        withModals([&] { control<QPushButton>("cxButton1")->click(); });
        platform::test::pushSaveFile(out + QStringLiteral(".htm"), QStringLiteral("Html文件 (*.htm)"));
        withModals([&] { control<QPushButton>("cxButton1")->click(); });
        EXPECT_TRUE(QFileInfo(out + QStringLiteral(".xls")).size() > 0);
        EXPECT_TRUE(QFileInfo(out + QStringLiteral(".htm")).size() > 0);
        check(before, qq + ": grid export");
    }
}
