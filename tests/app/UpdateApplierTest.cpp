// Applying the update file to the main window's controls: the notice, the hidden buttons,
// the banner, the announcement and the clean-up that always runs; the banner click and
// the home page button.
#include "OnlineWindowsFixture.h"
#include "ServiceProcess.h"

#include "app/UpdateApplier.h"
#include "online/UpdateFile.h"
#include "platform/Digest.h"
#include "platform/Workers.h"

#include <QAction>
#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

namespace {

// The controls the update file acts on, as the main window holds them: all hidden at start.
struct StandInMainWindow {
    // The window is declared first because members are built in declaration order. It must exist
    // before the controls below are created with it as their parent, and it deletes them when it
    // goes.
    QWidget window;
    QAction* dxBarButton23 = new QAction(QStringLiteral("一键传输   "), &window);
    QWidget* Panel4 = new QWidget(&window);
    QWidget* Panelimg = new QWidget(&window);
    // The banner label sits inside Panelimg, so hiding the panel also keeps the picture out of
    // view.
    QLabel* Image6 = new QLabel(Panelimg);
    // Counts calls of the quit callback handed over in targets(), so tests can see whether an
    // announcement asked the program to end.
    int quits = 0;

    // Every control starts hidden, and the banner area is fixed at 245 by 45, the size the test
    // pictures are made at.
    StandInMainWindow()
    {
        dxBarButton23->setVisible(false);
        Panel4->hide();
        Panelimg->setFixedSize(245, 45);
        Image6->setFixedSize(245, 45);
        Panelimg->hide();
    }
    app::UpdateTargets targets()
    {
        // The targets in the order the applier receives them: the window, the one-key action,
        // Panel4, the banner panel, the banner label, and a quit callback that only counts.
        return {&window, dxBarButton23, Panel4, Panelimg, Image6, [this] { ++quits; }};
    }
};

class UpdateApplierTest : public OnlineWindowsTest {
protected:
    void SetUp() override
    {
        OnlineWindowsTest::SetUp();
        // Settings are opened before any update file is applied, because the notice test reads the
        // stored digest back from them.
        openSettings();
        applier = std::make_unique<app::UpdateApplier>(main.targets(), nullptr);
    }

    // Writes the update file where the update check leaves it and applies it.
    void apply(const QByteArray& keys)
    {
        // The section header is prepended here, so callers pass only key lines. The file goes to
        // the temp folder, where the update check leaves it.
        ASSERT_TRUE(testsupport::writeFile(updateFile(), "[UpdateInfo]\n" + keys));
        applier->ShowUpDate(updateFile());
    }
    QString updateFile() const { return tempDir + QStringLiteral("UpDate.ini"); }

    // Encodes a solid-colour picture in the given format into memory, so banner files of several
    // formats can be written without stored fixtures.
    static QByteArray picture(const char* format, QSize size = QSize(245, 45))
    {
        QImage image(size, QImage::Format_RGB32);
        image.fill(QColor(31, 111, 235));
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, format);
        return bytes;
    }

    // Each shown box is also checked to be an information box captioned 提示. A mismatch is
    // reported, but the texts are still collected.
    QStringList boxTexts() const
    {
        QStringList texts;
        for (const platform::ShownBox& box : platform::test::shownBoxes()) {
            EXPECT_EQ(box.caption, "提示");
            EXPECT_EQ(box.icon, platform::BoxIcon::Information);
            texts << box.text;
        }
        return texts;
    }

    // Resets what the platform test hooks recorded, so each case sees only its own boxes and
    // opened addresses.
    void clearSeen()
    {
        platform::test::clearBoxes();
        platform::test::openedTargets().clear();
    }

    StandInMainWindow main;
    std::unique_ptr<app::UpdateApplier> applier;
};

// The surrounding spaces are trimmed before the notice is shown, and the digest of the trimmed
// text is stored as the ShowNotic setting. A second file with the same text matches that digest
// and shows nothing. A changed text shows again, and with no alerturl it opens no address.
TEST_F(UpdateApplierTest, TheNoticeIsShownOnceAndAgainOnlyWhenItChanges)
{
    const QString url = QStringLiteral("http://127.0.0.1:1/notice.html");
    apply("alertnoticm=  服务器维护通知  \nalerturl=" + url.toUtf8() + "\n");
    EXPECT_EQ(boxTexts(), QStringList{"服务器维护通知"});
    EXPECT_EQ(platform::test::openedTargets(), QStringList{url});
    EXPECT_EQ(storedSetting("Global_QQ", "ShowNotic"), platform::digest(QStringLiteral("服务器维护通知")));

    clearSeen();
    apply("alertnoticm=服务器维护通知\nalerturl=" + url.toUtf8() + "\n");
    EXPECT_TRUE(boxTexts().isEmpty());
    EXPECT_TRUE(platform::test::openedTargets().isEmpty());

    apply("alertnoticm=维护已经结束\n");
    EXPECT_EQ(boxTexts(), QStringList{"维护已经结束"});
    EXPECT_TRUE(platform::test::openedTargets().isEmpty());
}

// The notice box appears in every case, but its address is opened only when it is a web address
// longer than five characters. A bare scheme, a file URL and a local path are all refused.
TEST_F(UpdateApplierTest, OnlyALongEnoughWebAddressIsOpenedAfterTheNotice)
{
    const struct {
        const char* alerturl;
        bool opened;
    } cases[] = {
        {"http:", false},  // exactly 5 characters
        {"file:///etc/passwd", false},
        {"/usr/bin/xterm", false},
        {"https://127.0.0.1:1/n", true},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.alerturl);
        clearSeen();
        // The counter makes every notice text new, so the digest stored by an earlier case never
        // suppresses this case's box.
        apply("alertnoticm=通知" + QByteArray::number(++n) + "\nalerturl=" + c.alerturl + "\n");
        EXPECT_EQ(boxTexts().size(), 1);
        EXPECT_EQ(platform::test::openedTargets(),
                  c.opened ? QStringList{QString::fromUtf8(c.alerturl)} : QStringList());
    }
}

TEST_F(UpdateApplierTest, ExactYesSwitchesOnTheHiddenButtonsAndALinkGivesTheBannerTheHandCursor)
{
    const struct {
        const char* keys;
        bool oneKey, gridExport;
        Qt::CursorShape cursor;
    } cases[] = {
        {"", false, false, Qt::ArrowCursor},
        {"onekey=Yes\nSExbut=YES\nadurl=http:\n", false, false, Qt::ArrowCursor},  // 5 characters
        {"onekey=yes\nadurl=http://a\n", true, false, Qt::PointingHandCursor},
        {"SExbut=yes\n", false, true, Qt::ArrowCursor},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keys);
        // A fresh window and applier are made for each case, so a button shown by one case cannot
        // carry over into the next.
        StandInMainWindow fresh;
        app::UpdateApplier freshApplier(fresh.targets(), nullptr);
        ASSERT_TRUE(testsupport::writeFile(updateFile(), QByteArray("[UpdateInfo]\n") + c.keys));
        freshApplier.ShowUpDate(updateFile());
        EXPECT_EQ(fresh.dxBarButton23->isVisible(), c.oneKey);
        EXPECT_EQ(!fresh.Panel4->isHidden(), c.gridExport);
        EXPECT_EQ(fresh.Image6->cursor().shape(), c.cursor);
        EXPECT_TRUE(fresh.Panelimg->isHidden());
    }
    EXPECT_TRUE(platform::test::shownBoxes().empty());
}

// With the current version 20130608, only a larger numeric AppVerCode is announced; an equal code
// or the word later shows nothing. For 20130609 with Uptip and a web upUrl, the box holds the
// head, the new code, then 更新内容 and the tip, joined by carriage returns. The only quit comes from
// the case that has both Quit=yes and an opened web page.
TEST_F(UpdateApplierTest, ANewerReleaseIsAnnouncedOpensItsPageAndQuitsOnlyWhenAsked)
{
    const QString head = QStringLiteral("程序已有新版本，请下载升级！\r当前版本号：20130608\r新版本号：");
    const struct {
        const char* keys;
        QString box;  // empty: no announcement
        QStringList opened;
        int quits;
    } cases[] = {
        {"AppVerCode=20130609\nUptip=修复导出\nupUrl=https://127.0.0.1:1/dl\nQuit=yes\n",
         head + "20130609\r更新内容：修复导出",
         {"https://127.0.0.1:1/dl"},
         1},
        {"AppVerCode=20130608\nUptip=修复导出\nupUrl=https://127.0.0.1:1/dl\nQuit=yes\n", QString(), {}, 0},
        {"AppVerCode=20140101\nUptip=新\nQuit=no\n", head + "20140101", {}, 0},
        {"AppVerCode=20130609\nupUrl=ab\nQuit=Yes\n", head + "20130609", {}, 0},
        {"AppVerCode=20130609\nupUrl=file:///tmp/x.sh\n", head + "20130609", {}, 0},
        {"AppVerCode=later\nQuit=yes\n", QString(), {}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keys);
        clearSeen();
        main.quits = 0;
        apply(c.keys);
        EXPECT_EQ(boxTexts(), c.box.isEmpty() ? QStringList() : QStringList{c.box});
        EXPECT_EQ(platform::test::openedTargets(), c.opened);
        EXPECT_EQ(main.quits, c.quits);
    }
}

// The notice box and its address come before the release box and its page. Afterwards the update
// file is gone, the check state reads UPSUC, and with no adheight the banner height is 45.
TEST_F(UpdateApplierTest, TheNoticeComesFirstAndTheFileIsDeletedWithTheStateSetAtTheEnd)
{
    apply("AppVerCode=20130700\nupUrl=http://127.0.0.1:1/dl\nalertnoticm=请升级\nalerturl=http://127.0.0.1:1/n\n");
    const QStringList texts = boxTexts();
    ASSERT_EQ(texts.size(), 2);
    EXPECT_EQ(texts[0], "请升级");
    EXPECT_TRUE(texts[1].startsWith("程序已有新版本"));
    EXPECT_EQ(platform::test::openedTargets(), (QStringList{"http://127.0.0.1:1/n", "http://127.0.0.1:1/dl"}));
    EXPECT_FALSE(QFile::exists(updateFile()));
    EXPECT_EQ(online::updateCheckState(), "UPSUC");
    EXPECT_EQ(online::runValues().adheight, 45);

    // A file with no section at all changes nothing but is still cleaned up.
    clearSeen();
    // A file with no UpdateInfo section: its onekey line must be ignored.
    ASSERT_TRUE(testsupport::writeFile(updateFile(), "\x89PNG\r\n garbage [Other]\nonekey=yes\n"));
    // The state is first set to a different value, so a later UPSUC shows that this apply set it.
    online::setUpdateCheckState(updateFile());
    applier->ShowUpDate(updateFile());
    EXPECT_TRUE(platform::test::shownBoxes().empty());
    EXPECT_FALSE(main.dxBarButton23->isVisible());
    EXPECT_FALSE(QFile::exists(updateFile()));
    EXPECT_EQ(online::updateCheckState(), "UPSUC");
}

// A banner already in the temp folder under adpic's file name is shown even though the adpic
// address points nowhere. The picture's content, not its name, decides the format. A missing or
// non-numeric adheight gives 45.
TEST_F(UpdateApplierTest, ABannerLeftInTheTempFolderIsShownAtOnceWhateverItsFormat)
{
    const struct {
        const char* keys;
        const char* name;
        const char* format;
        int height;
    } cases[] = {
        {"adheight=60\n", "ad1.png", "PNG", 60},
        {"", "ad2.png", "PNG", 45},                 // adheight missing
        {"adheight=tall\n", "ad3.png", "BMP", 45},  // a BMP under a .png name
        {"adheight=30\n", "ad4", "JPEG", 30},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StandInMainWindow fresh;
        app::UpdateApplier freshApplier(fresh.targets(), nullptr);
        // The banner state is cleared for each case, so an UPSUC left by an earlier case cannot
        // stand in for this one.
        online::setBannerState(QString());
        ASSERT_TRUE(testsupport::writeFile(tempDir + c.name, picture(c.format)));
        ASSERT_TRUE(testsupport::writeFile(updateFile(), QByteArray("[UpdateInfo]\nadpic=") + nowhere.toUtf8() + "pics/"
                                                             + c.name + "\n" + c.keys));
        freshApplier.ShowUpDate(updateFile());
        EXPECT_FALSE(fresh.Panelimg->isHidden());
        EXPECT_EQ(fresh.Panelimg->height(), c.height);
        // The picture stays 245 by 45 even when the panel height is 60 or 30.
        EXPECT_EQ(fresh.Image6->pixmap().size(), QSize(245, 45));
        EXPECT_EQ(online::bannerState(), "UPSUC");
        EXPECT_TRUE(QFile::exists(tempDir + c.name)) << "the banner file is kept";
    }
}

// A broken banner must not cost the user the release announcement, now or at later starts.
TEST_F(UpdateApplierTest, ABrokenBannerStaysHiddenAndTheRestIsStillApplied)
{
    ASSERT_TRUE(testsupport::writeFile(tempDir + "broken.png", "\x89PNG\r\n\x1a\n not really a picture"));
    // The second run checks that the broken file left in the temp folder does not block the
    // announcement or the buttons at a later start either.
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        clearSeen();
        online::setBannerState(QString());
        apply("adpic=" + nowhere.toUtf8() + "broken.png\nAppVerCode=20130609\nonekey=yes\n");
        EXPECT_TRUE(main.Panelimg->isHidden());
        EXPECT_NE(online::bannerState(), "UPSUC");
        EXPECT_TRUE(main.dxBarButton23->isVisible());
        EXPECT_EQ(boxTexts().size(), 1) << "the announcement still comes";
        EXPECT_FALSE(QFile::exists(updateFile()));
        EXPECT_EQ(online::updateCheckState(), "UPSUC");
    }
    // ShowUpAD reports false for a file that does not exist.
    EXPECT_FALSE(applier->ShowUpAD(tempDir + "missing.png"));
}

// While the banner state is already UPSUC, the missing banner is not requested. Once the state is
// cleared, exactly one request fetches the banner, stores it in the temp folder under its remote
// name, and shows it.
TEST_F(UpdateApplierTest, AMissingBannerIsFetchedFromTheServiceUnlessOneWasShownThisRun)
{
    ServiceProcess service;
    ASSERT_GT(service.port(), 0) << service.startError().toStdString();
    const QByteArray adpic = service.base().toUtf8() + "qq/update/chatvane_banner.png";

    online::setBannerState(QStringLiteral("UPSUC"));
    apply("adpic=" + adpic + "\n");
    // Waiting for the workers rules out a request that was merely still pending when the log is
    // checked.
    ASSERT_TRUE(platform::waitForWorkers());
    EXPECT_TRUE(service.requests().filter("/qq/update/chatvane_banner.png").isEmpty());
    EXPECT_TRUE(main.Panelimg->isHidden());
    EXPECT_FALSE(QFile::exists(tempDir + "chatvane_banner.png"));

    online::setBannerState(QString());
    apply("adpic=" + adpic + "\nadheight=45\n");
    ASSERT_TRUE(waitUntil([&] { return online::bannerState() == "UPSUC"; })) << online::bannerState().toStdString();
    EXPECT_FALSE(main.Panelimg->isHidden());
    EXPECT_EQ(main.Image6->pixmap().size(), QSize(245, 45));
    EXPECT_TRUE(QFile::exists(tempDir + "chatvane_banner.png"));
    // The service's log line may come after the banner is already shown, so the log is polled.
    EXPECT_TRUE(waitUntil([&] { return !service.requests().filter("/qq/update/chatvane_banner.png").isEmpty(); }));
    EXPECT_EQ(service.requests().filter("/qq/update/chatvane_banner.png").size(), 1);
}

TEST_F(UpdateApplierTest, TheBannerOpensOnlyAWebAddressOfSixCharactersOrMore)
{
    const struct {
        const char* adurl;
        bool opened;
    } cases[] = {
        {"", false},
        {"http:/", false},
        {"javascript:alert(1)", false},
        {"file:///etc/passwd", false},
        {"http://a", true},
        {"https://127.0.0.1:1/qq.html", true},
    };
    // The window and panel are shown so the simulated click reaches the label.
    main.window.show();
    main.Panelimg->show();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.adurl);
        clearSeen();
        apply(QByteArray("adurl=") + c.adurl + "\n");
        QTest::mouseClick(main.Image6, Qt::LeftButton);
        EXPECT_EQ(platform::test::openedTargets(), c.opened ? QStringList{QString::fromUtf8(c.adurl)} : QStringList());
    }
}

TEST_F(UpdateApplierTest, TheHomePageButtonOpensTheMenuAddressOnTheFirstServer)
{
    core::closeSettings();
    openSettings(QByteArray(), {QStringLiteral("http://127.0.0.1:4711")});
    // The address is the first server entry followed by /qq.html?Menu and the current version code
    // 20130608.
    applier->dxBarButton22Click();
    EXPECT_EQ(platform::test::openedTargets(), QStringList{"http://127.0.0.1:4711/qq.html?Menu20130608"});
}

TEST_F(UpdateApplierTest, TheCheckAsksEntriesThreeToFiveAndRunsOncePerRun)
{
    // Counted on the server's thread, read on the test's.
    const auto serving = [](LoopbackServer& server, std::atomic<int>& asked, const char* file) {
        server.server.Get("/qq/update/index.php", [&asked, file](const httplib::Request&, httplib::Response& res) {
            ++asked;
            res.set_content(file, "text/plain");
        });
        server.start();
    };
    LoopbackServer decoy, server;
    std::atomic<int> decoyAsked{0}, asked{0};
    serving(decoy, decoyAsked, "[UpdateInfo]\nonekey=yes\n");
    serving(server, asked, "[UpdateInfo]\nSExbut=yes\n");
    core::closeSettings();
    // Entries 1 and 2 belong to the page header; entry 3 is down, so entry 4 delivers.
    openSettings(QByteArray(), {decoy.base(), decoy.base(), nowhere, server.base(), server.base()});

    // Entries 1 and 2 are skipped even though they answer. Entry 3 fails, so entry 4 serves the
    // file. SExbut comes only from that server and onekey only from the decoy, so the button
    // checks show which one answered.
    applier->startUpdateCheck();
    ASSERT_TRUE(waitUntil([&] { return online::updateCheckState() == "UPSUC"; }));
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(decoyAsked, 0);
    EXPECT_FALSE(main.Panel4->isHidden());
    EXPECT_FALSE(main.dxBarButton23->isVisible());
    EXPECT_FALSE(QFile::exists(updateFile()));

    // A second check in the same run sends no new request once the file has been applied.
    applier->startUpdateCheck();
    ASSERT_TRUE(platform::waitForWorkers());
    EXPECT_EQ(asked, 1) << "an applied update file is not fetched again";
}

// The main window may close while the check is still downloading.
TEST_F(UpdateApplierTest, ACheckThatEndsAfterTheApplierIsGoneChangesNothing)
{
    LoopbackServer server;
    std::atomic<bool> answered{false};
    // The handler sleeps so that the applier can be destroyed while the download is still running.
    server.server.Get("/qq/update/index.php", [&](const httplib::Request&, httplib::Response& res) {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        res.set_content("[UpdateInfo]\nSExbut=yes\n", "text/plain");
        answered = true;
    });
    server.start();
    core::closeSettings();
    openSettings(QByteArray(), {nowhere, nowhere, server.base(), nowhere, nowhere});

    applier->startUpdateCheck();
    applier.reset();
    // The file appears even with the applier gone, so the download itself finishes; only applying
    // it is skipped.
    ASSERT_TRUE(waitUntil([&] { return answered && QFile::exists(updateFile()); }));
    ASSERT_TRUE(platform::waitForWorkers());  // the worker's hand-over, if any, has run by now
    EXPECT_TRUE(main.Panel4->isHidden());
    // The state is not UPSUC because nothing applied the file.
    EXPECT_NE(online::updateCheckState(), "UPSUC");
}

}  // namespace
