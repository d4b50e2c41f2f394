// A close request or the update file's Quit arriving while a long job runs: the job ends
// undisturbed, everything it writes is complete, and then the program ends as asked. The
// requests go through the window system and the application's own quit, as a user's do.
#include "FaultTally.h"
#include "app/BusyNotice.h"
#include "app/BusyNoticeWindow.h"
#include "app/ServiceProcess.h"
#include "core/Settings.h"
#include "app/UpdateApplier.h"
#include "e2e/BrowseWindow.h"
#include "export/ExportWindow.h"
#include "fixtures/ScaleData.h"
#include "platform/FileDialog.h"
#include "store/ContactCache.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QWindow>

#include <map>

using namespace browsetest;

namespace {

// Two minutes: if the program has not ended by itself by then, the watchdog stops the loop with
// 99, so a hang fails the test instead of blocking the whole run.
constexpr int kWatchdogMs = 120000;

// Keys each file below `folder`, at any depth, by its path relative to `folder`. Two exports
// written to different folders can then be compared with ==, which needs the same paths and the
// same bytes. A file that cannot be opened adds a failure, but the walk goes on.
std::map<QString, QByteArray> filesBelow(const QString& folder)
{
    std::map<QString, QByteArray> files;
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
        files[QDir(folder).relativeFilePath(path)] = file.readAll();
    }
    return files;
}

class CloseMidJobTest : public BrowseWindowTest {
protected:
    // Turning quit-on-last-window-closed on makes hiding the main form end QApplication::exec in
    // runProgram. TearDown puts back the earlier value for the tests that run after this one in
    // the same process.
    void SetUp() override
    {
        BrowseWindowTest::SetUp();
        m_quitOnLastWindow = QApplication::quitOnLastWindowClosed();
        QApplication::setQuitOnLastWindowClosed(true);
    }
    void TearDown() override
    {
        QApplication::setQuitOnLastWindowClosed(m_quitOnLastWindow);
        BrowseWindowTest::TearDown();
    }

    // Runs the message loop as the program does, with `start` as its first event. The loop
    // ends when the program ends; 99 when it had to be stopped from outside.
    static int runProgram(const std::function<void()>& start)
    {
        // The watchdog lives on this call's stack, so it is armed only for this one exec.
        QTimer watchdog;
        watchdog.setSingleShot(true);
        QObject::connect(&watchdog, &QTimer::timeout, [] { QCoreApplication::exit(99); });
        watchdog.start(kWatchdogMs);
        // Delivered with zero delay, `start` runs from inside the loop that exec starts, the way a
        // user's action would.
        QTimer::singleShot(0, start);
        return QApplication::exec();
    }

    // The window manager's close button: a close event handed to the window's platform
    // window, as the window system hands it over.
    static void closeFromWindowSystem(QWidget* window)
    {
        QCoreApplication::postEvent(window->windowHandle(), new QCloseEvent);
    }

private:
    // The quitOnLastWindowClosed value from before SetUp, restored in TearDown.
    bool m_quitOnLastWindow = false;
};

}  // namespace

TEST_F(CloseMidJobTest, CloseDuringTheCacheBuildWaitsForACompleteCacheThenEnds)
{
    // 20000 friends make the cache build long enough for the poll to see the busy notice and send
    // the close while the build still runs.
    constexpr int kFriends = 20000;
    const fixtures::DataFolder data = fixtures::scaleDataFolder(2, kFriends);
    openOn(data);
    TForm7 notice(&form());
    const QString account = QString::fromLatin1(fixtures::scale::Account);

    // The poll fires on every pass of the loop because its interval is 0. closeSent makes sure
    // that only the first pass that sees the notice active sends a close.
    bool closeSent = false;
    QTimer poll;
    poll.setInterval(0);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!closeSent && app::BusyNotice::active()) {
            closeFromWindowSystem(&form());
            closeSent = true;
        }
    });
    poll.start();
    // rc is 0 when the loop ended by itself after the last window closed, and 99 when the watchdog
    // stopped it.
    const int rc = runProgram([&] { read(account); });
    poll.stop();

    EXPECT_TRUE(closeSent) << "the close arrived while the notice showed";
    EXPECT_EQ(rc, 0) << "the program ended by itself";
    EXPECT_FALSE(form().isVisible());
    EXPECT_TRUE(shownBoxes().isEmpty()) << shownBoxes().join('\n').toStdString();

    QVector<store::FriendRow> rows;
    QString error;
    // A cache left half written would fail to read here, or would give fewer than kFriends rows.
    ASSERT_TRUE(store::readContactCache(accountFolder(account) + "VeskQQList.xml", &rows, &error))
        << error.toStdString();
    ASSERT_EQ(rows.size(), kFriends);
    // Maps each friend's uin to its name from the fixture. `names.count` is checked first so that
    // names[row.qq] runs only for a known uin and never inserts an empty entry.
    std::map<QString, QString> names;
    for (const fixtures::Friend& f : data.accounts[0].friends)
        names[f.uin] = f.name;
    int named = 0;
    for (const store::FriendRow& row : rows)
        named += names.count(row.qq) && names[row.qq] == row.name;
    EXPECT_EQ(named, kFriends) << "every friend keeps its name";
    faults::record("close mid-job", "window closed during a 20000-friend cache build", rc == 0 && named == kFriends);
}

TEST_F(CloseMidJobTest, QuitFromTheUpdateFileDuringAnHtmlExportWaitsForItsLastPage)
{
    ServiceProcess service;
    ASSERT_NE(service.port(), 0) << service.startError().toStdString();
    core::settings().writeString(QStringLiteral("Online"), QStringLiteral("Server1"), service.base());
    core::settings().writeString(QStringLiteral("Online"), QStringLiteral("Server2"), service.base());

    fixtures::Account account;
    account.uin = QStringLiteral("10001");
    fixtures::Friend pal;
    pal.uin = QStringLiteral("20002");
    pal.name = QStringLiteral("小明");
    // 2500 messages at 700 rows a page make four pages: 700 + 700 + 700 + 400.
    pal.generated.count = 2500;
    account.friends.push_back(pal);
    fixtures::DataFolder data;
    data.accounts.push_back(account);
    openOn(data);
    TForm7 notice(&form());
    read(account.uin);
    ASSERT_EQ(grid("cxGridDBTableView1")->rowCount(), 2500);

    // Starts the export in the export window once it is up: texts only, 700 rows a page.
    auto exportTo = [](const QString& file) {
        // Returns false while no export window is modal yet, so the timers that call it simply try
        // again on their next tick.
        auto* exportWindow = dynamic_cast<exporting::TForm11*>(QApplication::activeModalWidget());
        if (!exportWindow)
            return false;
        exportWindow->ICheckBox1->setChecked(false);
        exportWindow->ACheckBox1->setChecked(false);
        // The save file is pushed before the button is clicked, so it is already waiting when the
        // export asks for a file.
        platform::test::pushSaveFile(file);
        exportWindow->cxButton3Click();
        return true;
    };

    // The undisturbed export.
    const QString reference = privatePath(QStringLiteral("reference/"));
    QDir().mkpath(reference);
    QTimer undisturbed;
    undisturbed.setInterval(10);
    QObject::connect(&undisturbed, &QTimer::timeout, [&] {
        if (exportTo(reference + QStringLiteral("chat.html")))
            QApplication::activeModalWidget()->close();
    });
    undisturbed.start();
    // The undisturbed timer fires every 10 ms during this click. It starts the export as soon as
    // the export window is modal, then closes that window.
    control<QPushButton>("cxButton3")->click();
    undisturbed.stop();
    const std::map<QString, QByteArray> expected = filesBelow(reference);
    // These twelve files are the reference. The interrupted export below must write exactly the
    // same files, byte for byte.
    ASSERT_EQ(expected.size(), 12u);  // pages and media, with the emoticons and help pages beside them

    // The same export, with the update file's Quit arriving after its first page.
    const QString updateFile = privatePath(QStringLiteral("UpDate.ini"));
    ASSERT_TRUE(testsupport::writeFile(updateFile, "[UpdateInfo]\nAppVerCode=20991231\nQuit=yes\n"));
    // The applier is tied to the form; its ShowUpDate is what delivers the update file's Quit in
    // the poll below.
    app::UpdateApplier applier({&form(), nullptr, nullptr, nullptr, nullptr, {}}, nullptr);
    const QString cut = privatePath(QStringLiteral("cut/"));
    QDir().mkpath(cut);
    // started keeps the export to a single run, and quitSent keeps the update file to a single
    // delivery, although both timers keep firing.
    bool started = false, quitSent = false;
    QTimer exportPoll;
    exportPoll.setInterval(10);
    QObject::connect(&exportPoll, &QTimer::timeout, [&] {
        if (!started)
            started = exportTo(cut + QStringLiteral("chat.html"));
    });
    QTimer quitPoll;
    quitPoll.setInterval(0);
    QObject::connect(&quitPoll, &QTimer::timeout, [&] {
        auto* exportWindow = dynamic_cast<exporting::TForm11*>(QApplication::activeModalWidget());
        // Quit is sent only while the export window is modal, the busy notice is up and the second
        // progress bar has reached 1. That way it lands inside the export, not before it starts or
        // after it ends.
        if (!quitSent && exportWindow && app::BusyNotice::active() && exportWindow->cxProgressBar2->value() >= 1) {
            quitSent = true;
            applier.ShowUpDate(updateFile);
        }
    });
    exportPoll.start();
    quitPoll.start();
    // This time the export window is opened from within runProgram's loop, so the quit that the
    // applier asks for is able to end exec.
    const int rc = runProgram([&] { control<QPushButton>("cxButton3")->click(); });
    exportPoll.stop();
    quitPoll.stop();

    EXPECT_TRUE(quitSent) << "Quit arrived during the export";
    EXPECT_EQ(rc, 0) << "the program ended by itself";
    EXPECT_FALSE(form().isVisible());
    const std::map<QString, QByteArray> written = filesBelow(cut);
    // Comparing the maps catches a missing page, an extra or temporary file, and a page cut short.
    EXPECT_TRUE(written == expected) << "every page complete and as an undisturbed export writes it";
    faults::record("close mid-job", "Quit=yes during a four-page HTML export", rc == 0 && written == expected);
}
