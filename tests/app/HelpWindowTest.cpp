// The help window: the first-run rule it shares with the main window, the covered one-key
// transfer line, the download link, and one window at a time.
#include "OnlineWindowsFixture.h"

#include "app/HelpPicture.h"
#include "app/HelpWindow.h"
#include "app/MainWindow.h"
#include "app/SmallControls.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

#include <functional>
#include <optional>

namespace {

// Builds on OnlineWindowsTest's private settings file and its whileOpen helper, and adds the main
// window's help-scheduling check and an open-then-close routine.
class HelpWindowTest : public OnlineWindowsTest {
protected:
    // Whether the main window, shown on this settings file, schedules the help window.
    bool mainWindowSchedulesHelp()
    {
        // A new main window reads ShowHelp when it is created, so each call reflects the value
        // stored at that moment.
        TForm1 form;
        form.show();
        auto* timer = form.findChild<QTimer*>(QStringLiteral("Timer1"));
        EXPECT_NE(timer, nullptr);
        // An active Timer1 means the help will open. A missing timer is reported as a failure and
        // also yields false rather than a crash.
        return timer && timer->isActive();
    }

    // Opens the help window, sets "下次不再显示" to `keep` (when given) and closes it with `how`.
    void openAndClose(std::optional<bool> keep, const std::function<void(TForm4&)>& how, bool* startedChecked = nullptr)
    {
        // openHelpWindow shows the window modally, so this call blocks. whileOpen's polling timer
        // runs the lambda once the window is visible.
        const bool opened = whileOpen<TForm4>(
            [&](TForm4& form) {
                if (startedChecked)
                    *startedChecked = form.CheckBox1->isChecked();
                if (keep)
                    form.CheckBox1->setChecked(*keep);
                how(form);
            },
            [] { app::openHelpWindow(nullptr); });
        // ASSERT_TRUE inside a void helper only leaves the helper, not the test that called it.
        ASSERT_TRUE(opened);
        EXPECT_EQ(TForm4::instance(), nullptr) << "freed when closed";
    }
};

// cxButton1 is the window's own close button, the first of the three ways to close it.
const auto byButton = [](TForm4& form) { QTest::mouseClick(form.cxButton1, Qt::LeftButton); };

// "下次不再显示" starts unticked, so the help keeps opening at start until the user ticks it.
TEST_F(HelpWindowTest, FirstRunOpensItAndItOpensAgainUntilTheBoxIsTicked)
{
    openSettings();
    // Worked sequence: ShowHelp is absent, so help is scheduled. Closing without touching the box
    // stores "0", which keeps help scheduled. Ticking the box stores "1", which stops it.
    EXPECT_TRUE(mainWindowSchedulesHelp()) << "no ShowHelp yet: the first start opens the help";

    bool startedChecked = true;
    openAndClose(std::nullopt, byButton, &startedChecked);
    EXPECT_FALSE(startedChecked) << "下次不再显示 starts unticked when ShowHelp is absent";
    EXPECT_EQ(storedSetting("Global_QQ", "ShowHelp"), "0");
    EXPECT_TRUE(mainWindowSchedulesHelp());

    openAndClose(true, byButton);
    EXPECT_EQ(storedSetting("Global_QQ", "ShowHelp"), "1");
    EXPECT_FALSE(mainWindowSchedulesHelp());
}

TEST_F(HelpWindowTest, UncheckingTheBoxBringsItBackAtTheNextStartWhicheverWayItCloses)
{
    // Each way of closing must save the box state, so the same check runs for the button, the
    // title bar and Esc.
    const struct {
        const char* way;
        std::function<void(TForm4&)> close;
    } ways[] = {
        {"关闭", byButton},
        {"title bar", [](TForm4& form) { form.close(); }},
        {"Esc", [](TForm4& form) { QTest::keyClick(&form, Qt::Key_Escape); }},
    };
    openSettings("[Global_QQ]\nShowHelp=1\n");
    for (const auto& way : ways) {
        SCOPED_TRACE(way.way);
        // This starts as false so that the expected true can only come from the stored "1".
        bool startedChecked = false;
        openAndClose(false, way.close, &startedChecked);
        EXPECT_TRUE(startedChecked);
        EXPECT_EQ(storedSetting("Global_QQ", "ShowHelp"), "0");
        EXPECT_TRUE(mainWindowSchedulesHelp());

        // This reopen starts from the "0" just stored, so the box must show unticked.
        openAndClose(true, way.close, &startedChecked);
        EXPECT_FALSE(startedChecked) << "the box shows the stored state";
        EXPECT_EQ(storedSetting("Global_QQ", "ShowHelp"), "1");
    }
}

TEST_F(HelpWindowTest, AnUnwritableSettingsFileIsReportedOnClose)
{
    openSettings();
    // A folder where the settings file should be: the write cannot succeed.
    core::closeSettings();
    const QString blocked = dir.filePath(QStringLiteral("blocked/VeskWX.Dat"));
    // mkpath makes a directory under the settings file's own name, so writing that file on close
    // must fail.
    ASSERT_TRUE(QDir().mkpath(blocked));
    core::openSettings(blocked);
    openAndClose(true, byButton);
    // Exactly one box is shown: the close reports the failed write once, with the blocked path in
    // its text.
    ASSERT_EQ(platform::test::shownBoxes().size(), 1u);
    EXPECT_EQ(platform::test::shownBoxes()[0].caption, "错误");
    EXPECT_TRUE(platform::test::shownBoxes()[0].text.contains(blocked));
}

// The one-key transfer line shows on screen whatever the update file says (or without one).
TEST_F(HelpWindowTest, TheOneKeyLineShowsWithOrWithoutTheUpdateFile)
{
    openSettings();
    // The values cover empty, a non-match, a case variant and an exact "yes". The line must show
    // for all of them, and Shape1 stays hidden each time.
    for (const char* onekey : {"", "no", "Yes", "yes"}) {
        SCOPED_TRACE(onekey);
        online::runValues().onekey = QString::fromUtf8(onekey);
        QImage line;
        bool shapeShown = true;
        ASSERT_TRUE(whileOpen<TForm4>(
            [&](TForm4& form) {
                shapeShown = form.Shape1->isVisible();
                line = form.Image1->grab(app::helppicture::kOneKeyLine).toImage();
            },
            [] { app::openHelpWindow(nullptr); }));
        EXPECT_FALSE(shapeShown);
        // Counting non-white pixels in the grabbed rectangle: more than 1000 shows that real text
        // and background are drawn, not a blank or nearly blank area.
        int nonWhite = 0;
        for (int y = 0; y < line.height(); ++y)
            for (int x = 0; x < line.width(); ++x)
                nonWhite += QColor(line.pixel(x, y)) != QColor(Qt::white);
        EXPECT_GT(nonWhite, 1000) << "the line's text and background show";
    }
}

TEST_F(HelpWindowTest, TheDownloadLinkOpensTheHelpPageOnTheFirstServer)
{
    // Only the first server is given. The other four fall back to the fixture's port where nothing
    // listens.
    openSettings(QByteArray(), {QStringLiteral("http://127.0.0.1:4711/")});
    QString hint;
    QCursor cursor;
    QFont font;
    QRect where;
    ASSERT_TRUE(whileOpen<TForm4>(
        [&](TForm4& form) {
            hint = form.Label1->toolTip();
            cursor = form.Label1->cursor();
            font = form.Label1->font();
            where = form.Label1->geometry();
            QTest::mouseClick(form.Label1, Qt::LeftButton);
        },
        [] { app::openHelpWindow(nullptr); }));
    // The link is the first server's address with the fixed help page and anchor appended, and it
    // is recorded rather than opened.
    EXPECT_EQ(platform::test::openedTargets(), QStringList{"http://127.0.0.1:4711/qq-FaQ.html#1"});
    EXPECT_EQ(hint, "点击下载iFunbox");
    EXPECT_EQ(cursor.shape(), Qt::PointingHandCursor);
    EXPECT_TRUE(font.bold());
    EXPECT_EQ(font.pixelSize(), 14);
    EXPECT_TRUE(QRect(QPoint(), app::helppicture::kSize).contains(where)) << "lies on the picture";
    // kOneKeyLine is the area that Shape1 can cover, so the link must stay clear of it.
    EXPECT_FALSE(where.intersects(app::helppicture::kOneKeyLine)) << "never under Shape1";
}

TEST_F(HelpWindowTest, ThePictureScrollsVerticallyOnlyAndASecondRequestRaisesTheOpenWindow)
{
    openSettings();
    int helpWindows = 0;
    int scrollRange = 0;
    bool horizontalShown = true;
    ASSERT_TRUE(whileOpen<TForm4>(
        [&](TForm4& form) {
            // A second request while the window is open returns at once instead of nesting another
            // modal window. The top-level count below confirms that only one help window exists.
            app::openHelpWindow(nullptr);  // returns at once: the window is already open
            for (QWidget* w : QApplication::topLevelWidgets())
                helpWindows += qobject_cast<TForm4*>(w) != nullptr;
            scrollRange = form.ScrollBox1->verticalScrollBar()->maximum();
            horizontalShown = form.ScrollBox1->horizontalScrollBar()->isVisible();
        },
        [] { app::openHelpWindow(nullptr); }));
    EXPECT_EQ(helpWindows, 1);
    // The scroll range covers at least the picture height minus 389, so no more than 389 px of
    // picture are visible at a time.
    EXPECT_GE(scrollRange, app::helppicture::kSize.height() - 389);
    EXPECT_FALSE(horizontalShown);
}

}  // namespace
