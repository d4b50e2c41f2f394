// The busy notice window and the guard that long jobs use.
#include "app/BusyNotice.h"
#include "app/BusyNoticeWindow.h"

#include <QLabel>
#include <QMovie>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <stdexcept>

namespace {
// A registered main window to centre on, a separate caller window, and a notice owned by the main
// window; the notice is declared last, so it is destroyed first.
class BusyNoticeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        mainWindow.resize(954, 570);
        mainWindow.move(100, 80);
        mainWindow.show();
        app::BusyNotice::setMainWindow(&mainWindow);
        exportWindow.resize(300, 200);
        exportWindow.show();
    }
    // Clearing the main window keeps later tests from using a pointer to this fixture's destroyed
    // window.
    void TearDown() override { app::BusyNotice::setMainWindow(nullptr); }

    QWidget mainWindow;
    QWidget exportWindow;
    TForm7 notice{&mainWindow};
};
}  // namespace

TEST_F(BusyNoticeTest, NoticeLooksAsDesigned)
{
    EXPECT_EQ(notice.size(), QSize(385, 105));
    EXPECT_TRUE(notice.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_FALSE(notice.isVisible());
    auto* tip = notice.findChild<QLabel*>("TipLabel");
    ASSERT_NE(tip, nullptr);
    EXPECT_EQ(tip->geometry(), QRect(8, 33, 369, 17));
    EXPECT_TRUE(tip->font().bold());
    EXPECT_EQ(tip->alignment(), Qt::AlignCenter);
    auto* strip = notice.findChild<QLabel*>("Image1");
    ASSERT_NE(strip, nullptr);
    EXPECT_EQ(strip->geometry(), QRect(83, 56, 208, 13));
    ASSERT_NE(notice.strip(), nullptr);
    EXPECT_TRUE(notice.strip()->isValid()) << "the strip picture loads from the resources";
    EXPECT_GT(notice.strip()->frameCount(), 1);

    // The frame: border colour at the edge, fill colour inside.
    const QImage shot = notice.grab().toImage();
    // Pixels at (1,50) and (2,2) lie on the border, and (5,5) lies inside it.
    EXPECT_EQ(QColor(shot.pixel(1, 50)), QColor(0, 153, 204));
    EXPECT_EQ(QColor(shot.pixel(2, 2)), QColor(0, 153, 204));
    EXPECT_EQ(QColor(shot.pixel(5, 5)), QColor(242, 249, 253));
}

TEST_F(BusyNoticeTest, GuardDisablesShowsAndRestores)
{
    {
        // The guard's scope is the busy time: building it shows the notice and disables the
        // caller, and destroying it undoes both.
        app::BusyNotice busy(&exportWindow, "正在导出记录，请稍候...");
        EXPECT_FALSE(exportWindow.isEnabled());
        EXPECT_TRUE(mainWindow.isEnabled()) << "only the caller's window is disabled";
        EXPECT_TRUE(notice.isVisible());
        EXPECT_EQ(notice.tipText(), "正在导出记录，请稍候...");
        // The notice centres on the registered main window, not on the caller.
        EXPECT_EQ(notice.geometry().center(), mainWindow.frameGeometry().center());
        EXPECT_EQ(notice.strip()->speed(), 600);
        EXPECT_EQ(notice.strip()->state(), QMovie::Running);
        EXPECT_TRUE(app::BusyNotice::active());

        // setText changes the tip shown while the guard is alive.
        busy.setText("正在与服务器 1 对接，请稍候...");
        EXPECT_EQ(notice.tipText(), "正在与服务器 1 对接，请稍候...");
    }
    EXPECT_TRUE(exportWindow.isEnabled());
    EXPECT_FALSE(notice.isVisible());
    // The strip animation stops once the guard is gone.
    EXPECT_NE(notice.strip()->state(), QMovie::Running);
    EXPECT_FALSE(app::BusyNotice::active());
}

TEST_F(BusyNoticeTest, RestoresAlsoWhenTheWorkThrowsAndServesTheNextJob)
{
    // Throwing inside the guard's scope checks that its destructor restores everything while the
    // stack unwinds.
    auto failingJob = [&] {
        app::BusyNotice busy(&mainWindow, "正在刷新好友列表，请稍候...");
        throw std::runtime_error("the cache could not be read");
    };
    EXPECT_THROW(failingJob(), std::runtime_error);
    EXPECT_TRUE(mainWindow.isEnabled());
    EXPECT_FALSE(notice.isVisible());
    EXPECT_FALSE(app::BusyNotice::active());

    {
        // A second guard after the failure reuses the same notice.
        app::BusyNotice busy(&exportWindow, "正在传输记录，请不要断开手机数据线...");
        EXPECT_TRUE(notice.isVisible());
        EXPECT_EQ(notice.tipText(), "正在传输记录，请不要断开手机数据线...");
        EXPECT_FALSE(exportWindow.isEnabled());
    }
    EXPECT_TRUE(exportWindow.isEnabled());
    EXPECT_FALSE(notice.isVisible());
}

TEST_F(BusyNoticeTest, DisablingTheMainWindowLeavesTheNoticeItself)
{
    app::BusyNotice busy(&mainWindow, "正在刷新好友列表，请稍候...");
    EXPECT_FALSE(mainWindow.isEnabled());
    EXPECT_TRUE(notice.isEnabled()) << "the notice is not greyed with the window it covers";
}

TEST_F(BusyNoticeTest, PressingAndDraggingTheNoticeDoesNotMoveIt)
{
    app::BusyNotice busy(&mainWindow, "正在刷新好友列表，请稍候...");
    const QPoint before = notice.pos();
    QWidget* frame = notice.findChild<QWidget*>("Shape1");
    ASSERT_NE(frame, nullptr);
    // Pressing at (20,20) and releasing at (120,90) in frame coordinates is a drag of 100 by 70
    // pixels.
    QTest::mousePress(frame, Qt::LeftButton, {}, QPoint(20, 20));
    QTest::mouseMove(frame, QPoint(120, 90));
    QTest::mouseRelease(frame, Qt::LeftButton, {}, QPoint(120, 90));
    EXPECT_EQ(notice.pos(), before);
}

TEST_F(BusyNoticeTest, HiddenButtonHidesTheNoticeAndEnablesTheMainWindow)
{
    auto* button = notice.findChild<QPushButton*>("Button1");
    ASSERT_NE(button, nullptr);
    EXPECT_FALSE(button->isVisible());
    notice.show();
    // The main window is disabled by hand, without a guard, to show that the button alone enables
    // it again.
    mainWindow.setEnabled(false);
    button->click();
    EXPECT_FALSE(notice.isVisible());
    EXPECT_TRUE(mainWindow.isEnabled());
}

TEST(BusyNoticeWithoutWindow, StillDisablesAndEnablesTheCaller)
{
    // No notice exists outside the fixture, so this checks that the guard works with the caller
    // window alone.
    ASSERT_EQ(TForm7::instance(), nullptr);
    QWidget caller;
    {
        app::BusyNotice busy(&caller, "x");
        EXPECT_FALSE(caller.isEnabled());
    }
    EXPECT_TRUE(caller.isEnabled());
}
