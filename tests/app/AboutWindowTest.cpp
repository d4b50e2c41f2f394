// The about window's links, the shake that comes before it, and the "Shake" sound.
#include "OnlineWindowsFixture.h"

#include "app/AboutWindow.h"
#include "app/ShakeSound.h"
#include "app/SmallControls.h"
#include "app/WindowShake.h"
#include "online/UpdateFile.h"

#include <QFile>
#include <QLabel>
#include <QMoveEvent>
#include <QTest>
#include <QWidget>

#include <SDL.h>

namespace {

// Each test starts from the online-windows fixture; the dummy driver is set only when no driver
// was chosen, so a driver set from outside stays in force.
class AboutWindowTest : public OnlineWindowsTest {
protected:
    void SetUp() override
    {
        OnlineWindowsTest::SetUp();
        // The sound needs no sound card in these tests.
        if (qEnvironmentVariableIsEmpty("SDL_AUDIODRIVER"))
            qputenv("SDL_AUDIODRIVER", "dummy");
    }
};

// Records where a top-level window is moved to.
class MoveRecorder : public QObject {
public:
    QList<QPoint> positions;

protected:
    // Returning false lets the move reach the window; only the new position is recorded.
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Move)
            positions << static_cast<QMoveEvent*>(event)->pos();
        return false;
    }
};

TEST_F(AboutWindowTest, EveryLinkShowsItsAddressAndOpensIt)
{
    // The server address given here is the base for the about addresses, as the next two checks
    // show.
    openSettings(QByteArray(), {QStringLiteral("http://127.0.0.1:5055/")});
    const app::AboutAddresses a = app::aboutAddresses(core::settings());
    EXPECT_EQ(a.homePage, "http://127.0.0.1:5055/qq.html");
    EXPECT_EQ(a.faqPage, "http://127.0.0.1:5055/qq-FaQ.html");

    // For each link: its object name, the text it must show (empty for the picture link) and the
    // address a click must open.
    const struct {
        const char* link;
        QString shown;  // empty: a picture
        QString opened;
    } links[] = {
        {"Label3", a.homePage, "http://127.0.0.1:5055/qq.html?About20130608"},
        {"Label5", a.forumThread, a.forumThread},
        {"Label7", a.faqPage, a.faqPage},
        {"Label8", a.makerSite, a.makerSite},
        {"Image1", QString(), a.microblog},
    };
    QStringList shownTexts, tooltips, captions;
    QList<Qt::CursorShape> cursors;
    // The first lambda runs while the about window that the second lambda opens is showing;
    // results go into outer lists so the checks can run after it closes.
    ASSERT_TRUE(whileOpen<TForm5>(
        [&](TForm5& form) {
            for (const auto& l : links) {
                auto* link = form.findChild<app::LinkLabel*>(QString::fromLatin1(l.link));
                ASSERT_NE(link, nullptr) << l.link;
                shownTexts << link->text();
                tooltips << link->toolTip();
                cursors << link->cursor().shape();
                // Each click should pass exactly one address to the platform opener, whose record
                // is compared in order at the end.
                QTest::mouseClick(link, Qt::LeftButton);
            }
            for (QLabel* label : form.Panel1->findChildren<QLabel*>())
                captions << label->text();
        },
        [] { app::openAboutWindow(nullptr); }));

    QStringList expectedOpened;
    for (size_t i = 0; i < std::size(links); ++i) {
        const auto& l = links[i];
        SCOPED_TRACE(l.link);
        EXPECT_EQ(shownTexts.value(int(i)), l.shown);
        // The picture link has no text, so its tooltip must be the microblog address instead.
        EXPECT_EQ(tooltips.value(int(i)), l.shown.isEmpty() ? a.microblog : l.shown);
        EXPECT_EQ(cursors.value(int(i)), Qt::PointingHandCursor);
        EXPECT_TRUE(online::isWebAddress(l.opened)) << l.opened.toStdString();
        expectedOpened << l.opened;
    }
    EXPECT_EQ(platform::test::openedTargets(), expectedOpened);
    for (const char* caption : {"新版本下载：", "1.官方主页：", "常见问题："})
        EXPECT_TRUE(captions.contains(QString::fromUtf8(caption))) << caption;
    EXPECT_TRUE(captions.contains(QStringLiteral("2.") + a.forumName + QStringLiteral("：")));
    EXPECT_TRUE(captions.contains(QStringLiteral("技术支持邮箱：") + a.supportMail));
}

TEST_F(AboutWindowTest, TheShakeGoesSevenTimesRoundASixPixelSquareAndEndsWhereItStarted)
{
    QWidget window;
    window.resize(300, 200);
    window.move(200, 150);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const QPoint start = window.pos();
    MoveRecorder recorder;
    window.installEventFilter(&recorder);

    app::shakeWindow(&window);
    // Delivers the queued move events before the recorded positions are read.
    QCoreApplication::processEvents();

    // Each step relative to the last one, which is back at the start.
    QList<QPoint> expected;
    // Seven rounds of four moves give the 28 positions the next test also expects.
    for (int round = 0; round < 7; ++round)
        expected << QPoint(0, -6) << QPoint(-6, -6) << QPoint(-6, 0) << QPoint(0, 0);
    QList<QPoint> path;
    // Positions are made relative to the last one, so the check does not depend on where the
    // window manager placed the window.
    for (const QPoint& p : recorder.positions)
        path << p - recorder.positions.last();
    EXPECT_EQ(path, expected);
    EXPECT_EQ(window.pos(), start);
}

TEST_F(AboutWindowTest, AboutRestoresAMinimisedMainWindowShakesItAndOpensOverIt)
{
    openSettings();
    QWidget mainWindow;
    mainWindow.resize(400, 300);
    mainWindow.move(120, 90);
    mainWindow.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&mainWindow));
    const QPoint start = mainWindow.pos();
    mainWindow.showMinimized();
    ASSERT_TRUE(mainWindow.isMinimized());
    MoveRecorder recorder;
    mainWindow.installEventFilter(&recorder);

    // Starts true so that a window that never opens fails the restore check.
    bool minimisedWhileOpen = true;
    QPoint whereWhileOpen;
    QWidget* aboutOwner = nullptr;
    ASSERT_TRUE(whileOpen<TForm5>(
        [&](TForm5& form) {
            minimisedWhileOpen = mainWindow.isMinimized();
            whereWhileOpen = mainWindow.pos();
            aboutOwner = form.parentWidget();
        },
        [&] { app::showAboutWithShake(&mainWindow); }));
    EXPECT_FALSE(minimisedWhileOpen);
    // 28 is seven rounds of four moves, the same path as in the shake test.
    EXPECT_EQ(recorder.positions.size(), 28) << "shaken before the about window opened";
    EXPECT_EQ(whereWhileOpen, start);
    EXPECT_EQ(aboutOwner, &mainWindow);
    EXPECT_EQ(TForm5::instance(), nullptr) << "freed when closed";
}

// SDL's disk driver writes what it plays to a file: the sound must come out as stored.
TEST_F(AboutWindowTest, TheShakeSoundPlaysTheStoredWaveAndNoAudioIsNoError)
{
    QFile resource(QStringLiteral(":/helpabout/Shake.wav"));
    app::playShakeSound();  // loads the resources; the dummy driver plays into nothing
    ASSERT_TRUE(resource.open(QIODevice::ReadOnly));
    const QByteArray wav = resource.readAll();
    // Adding 8 skips the four-byte "data" tag and its four-byte size, so the samples start there;
    // a missing tag gives -1 + 8 = 7, which the next check refuses.
    const int dataAt = int(wav.indexOf("data")) + 8;
    ASSERT_GT(dataAt, 8);
    const QByteArray pcm = wav.mid(dataAt);

    // Let the first sound finish and its device close before switching drivers.
    QTest::qWait(1000);
    const QString out = dir.filePath(QStringLiteral("played.raw"));
    // The driver is taken from the environment when audio starts, which is why the first sound's
    // device must already be closed.
    qputenv("SDL_AUDIODRIVER", "disk");
    qputenv("SDL_DISKAUDIOFILE", QFile::encodeName(out));
    qputenv("SDL_DISKAUDIODELAY", "0");
    ASSERT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u) << "the first sound's device was closed";
    ASSERT_TRUE(app::playShakeSound());
    // Waits until the whole wave has been written and the audio subsystem has shut down, so the
    // file is complete before it is read.
    EXPECT_TRUE(waitUntil([&] { return QFileInfo(out).size() >= pcm.size() && SDL_WasInit(SDL_INIT_AUDIO) == 0; }));
    QFile played(out);
    ASSERT_TRUE(played.open(QIODevice::ReadOnly));
    // SDL plays silence while the device is still paused, so a little may come first.
    const QByteArray all = played.readAll();
    const qsizetype at = all.indexOf(pcm);
    ASSERT_GE(at, 0) << "the whole stored wave was played";
    // Only zero bytes may come before the stored wave.
    EXPECT_EQ(all.left(at), QByteArray(at, '\0')) << "only silence before it";

    // An unknown driver makes playShakeSound return false; dummy is put back for the tests that
    // follow.
    qputenv("SDL_AUDIODRIVER", "no-such-driver");
    EXPECT_FALSE(app::playShakeSound());
    qputenv("SDL_AUDIODRIVER", "dummy");
}

}  // namespace
