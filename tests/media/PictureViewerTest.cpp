// TForm3: stepping through a conversation's pictures with the buttons and arrow keys, the
// tips, and saving the shown picture.
#include "MediaTestData.h"

#include "media/PictureBox.h"
#include "media/PictureViewer.h"
#include "platform/FileDialog.h"
#include "platform/MessageBox.h"
#include "platform/Shell.h"

#include <QApplication>
#include <QDir>
#include <QMouseEvent>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

// Picture i is drawn in kColours[i % 3], so a fourth picture would repeat red; shown() is compared
// against this table.
const QColor kColours[] = {Qt::red, Qt::green, Qt::blue};

// TearDown deletes through the QPointer. When a test has already deleted the form, data() is null
// and the delete does nothing.
class PictureViewer : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::test::clearBoxes();
        // Dialogs are answered with true from the start, so no answer left by another test carries
        // over.
        platform::test::answerDialogs(true);
    }
    void TearDown() override { delete form.data(); }

    media::ViewerPosition position;  // the opener's, outliving each window

    // `count` picture messages with ids 101, 102...; each file in its own colour.
    media::PictureList pictures(int count)
    {
        media::PictureList list;
        // For example, count 3 writes P0.png red, P1.png green and P2.png blue, with msgIds 101,
        // 102 and 103.
        for (int i = 0; i < count; ++i) {
            const QString name = QStringLiteral("P%1").arg(i);
            data.put("10001/Image/" + name + ".png", mediatest::pngBytes(kColours[i % 3]));
            list.push_back({"<img>" + name + "</img>", QString::number(101 + i)});
        }
        return list;
    }
    TForm3* open(const media::PictureList& list, const QString& msgId)
    {
        // ML is set before show(), so the starting picture comes from that msgId; an id not in the
        // list ("999") starts on the first picture.
        form = new TForm3(0, list, data.folders(), position);
        form->ML->setText(msgId);
        form->show();
        return form;
    }
    QColor shown() const
    {
        // A null picture maps to an invalid QColor, which equals none of kColours, and the video
        // test checks for it with isValid().
        const QImage& picture = form->Image1->picture();
        return picture.isNull() ? QColor() : picture.pixelColor(0, 0);
    }
    static void press(QWidget* target, int key)
    {
        // The event goes straight to `target`, bypassing focus, so the arrow-key test can aim keys
        // at a widget outside the viewer.
        QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(target, &event);
    }

    mediatest::DataFolder data{1};
    QPointer<TForm3> form;
};

}  // namespace

// Each step checks the index, the count, which buttons are enabled and the colour shown. For
// example, with 3 pictures starting at 101, two ">" clicks reach index 2, where sb2 is disabled; a
// single picture disables both buttons.
TEST_F(PictureViewer, ButtonsFollowThePositionInTheList)
{
    struct Step {
        const char* action;  // "open", "<", ">"
        int index;
        bool left, right;
    };
    struct Case {
        int count;
        const char* msgId;
        std::vector<Step> steps;
    } cases[] = {
        {1, "101", {{"open", 0, false, false}}},
        {3,
         "101",
         {{"open", 0, false, true},
          {">", 1, true, true},
          {">", 2, true, false},
          {"<", 1, true, true},
          {"<", 0, false, true}}},
        {3, "102", {{"open", 1, true, true}}},
        {3, "103", {{"open", 2, true, false}}},
        {3, "999", {{"open", 0, false, true}}},  // not in the list: the first picture
    };
    for (const Case& c : cases) {
        const media::PictureList list = pictures(c.count);
        // Each case rewrites P0, P1 and so on, so files from an earlier case cannot change the
        // colours.
        open(list, QString::fromLatin1(c.msgId));
        for (const Step& step : c.steps) {
            // An "open" step clicks nothing and only checks the state right after show().
            if (QLatin1String(step.action) == QLatin1String("<"))
                form->sb1->click();
            else if (QLatin1String(step.action) == QLatin1String(">"))
                form->sb2->click();
            SCOPED_TRACE(std::string(c.msgId) + " " + step.action);
            EXPECT_EQ(position.index, step.index);
            EXPECT_EQ(position.count, c.count);
            EXPECT_EQ(form->sb1->isEnabled(), step.left);
            EXPECT_EQ(form->sb2->isEnabled(), step.right);
            EXPECT_EQ(shown(), kColours[step.index % 3]);
        }
        // Each case's form is deleted so the next open() starts clean and TearDown finds a null
        // pointer.
        delete form.data();
    }
}

TEST_F(PictureViewer, ArrowKeysStepAndAreConsumedWhileTheViewerExists)
{
    // The cursor starts at the end (3). An arrow key that reached this line edit would move it, so
    // its position shows whether the viewer consumed the key.
    QLineEdit elsewhere(QStringLiteral("abc"));
    elsewhere.setCursorPosition(3);
    open(pictures(3), "101");

    // Left at index 0 does not step; it shows the first-picture tip in green (0,128,0).
    press(&elsewhere, Qt::Key_Left);
    EXPECT_FALSE(form->ptip->isHidden());
    EXPECT_EQ(form->Labeltip->text(), QStringLiteral("已经是第一张了！"));
    EXPECT_TRUE(form->Labeltip->styleSheet().contains(QColor(0, 128, 0).name()));
    press(&elsewhere, Qt::Key_Right);
    EXPECT_EQ(position.index, 1);
    EXPECT_TRUE(form->ptip->isHidden());  // a step hides the earlier tip
    press(&elsewhere, Qt::Key_Right);
    press(&elsewhere, Qt::Key_Right);
    EXPECT_EQ(position.index, 2);
    EXPECT_EQ(form->Labeltip->text(), QStringLiteral("已经是最后一张了！"));
    // The cursor is still 3 after four arrow presses, so the viewer swallowed every one of them
    // while it existed.
    EXPECT_EQ(elsewhere.cursorPosition(), 3);  // no arrow reached the line edit

    // With the viewer gone, Left reaches the line edit (cursor 3 to 2), and the index it left
    // behind stays at 2.
    delete form.data();
    press(&elsewhere, Qt::Key_Left);
    EXPECT_EQ(elsewhere.cursorPosition(), 2);
    EXPECT_EQ(position.index, 2);  // the position outlives the window
}

TEST_F(PictureViewer, OnePictureOnlyShowsTheEndTips)
{
    open(pictures(1), "101");
    // With one picture, both directions are at an end, so each key only shows its end tip and the
    // index stays 0.
    press(form, Qt::Key_Right);
    EXPECT_EQ(form->Labeltip->text(), QStringLiteral("已经是最后一张了！"));
    press(form, Qt::Key_Left);
    EXPECT_EQ(form->Labeltip->text(), QStringLiteral("已经是第一张了！"));
    EXPECT_EQ(position.index, 0);
}

TEST_F(PictureViewer, MissingPictureExplainsWhyInMaroon)
{
    struct Case {
        int generation;
        QString content;
        QString tip;
    } cases[] = {
        {2, "FaceName", "该图片为自带表情图片，使用一键传输可正常显示"},
        {2, "<img>lost</img>", "该图片没有传输成功"},
        {1, "FaceName", "该图片没有传输成功"},
    };
    for (const Case& c : cases) {
        mediatest::DataFolder folder(c.generation);
        folder.put("10001/Image/P.png", mediatest::pngBytes(Qt::red));
        // The list starts on an existing picture and steps right onto the missing entry, so the
        // tip comes from the step and not from opening.
        form = new TForm3(0, {{"<img>P</img>", "1"}, {c.content, "2"}}, folder.folders(), position);
        form->ML->setText("1");
        form->show();
        form->sb2->click();
        EXPECT_FALSE(form->ptip->isHidden());
        EXPECT_EQ(form->Labeltip->text(), c.tip);
        // The maroon colour (128,0,0) marks a missing picture, as green marks the end tips.
        EXPECT_TRUE(form->Labeltip->styleSheet().contains(QColor(128, 0, 0).name()));
        EXPECT_TRUE(form->Image1->picture().isNull());
        // Stepping back from a missing entry shows the picture again and hides the tip.
        form->sb1->click();  // browsing goes on
        EXPECT_FALSE(form->Image1->picture().isNull());
        EXPECT_TRUE(form->ptip->isHidden());
        delete form.data();
    }
}

TEST_F(PictureViewer, UndecodablePictureLeavesTheBoxEmptyWithoutAMessage)
{
    // A file that exists but does not decode leaves the box empty with neither a tip nor a box,
    // unlike a file that is absent.
    data.put("10001/Image/bad.png", "not a picture");
    open({{"<img>bad</img>", "1"}}, "1");
    EXPECT_TRUE(form->Image1->picture().isNull());
    EXPECT_TRUE(form->ptip->isHidden());
    EXPECT_TRUE(platform::test::shownBoxes().empty());
}

TEST_F(PictureViewer, SavesThePictureAsLoadedUnderAJpgName)
{
    const QByteArray png = mediatest::pngBytes(Qt::blue);
    data.put("10001/Image/P0.png", png);
    open({{"<img>P0</img>", "1"}}, "1");
    // The save dialog is answered with a .png path, but the file lands at a.jpg and holds the
    // original PNG bytes unchanged; nothing is written under the .png name.
    platform::test::pushSaveFile(data.root() + "/out/a.png");
    // The output folder is created before the click because the save writes straight into it.
    QDir().mkpath(data.root() + "/out");
    form->BitBtn5->click();
    QFile saved(data.root() + "/out/a.jpg");
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), png);
    EXPECT_FALSE(QFile::exists(data.root() + "/out/a.png"));
    EXPECT_TRUE(platform::test::shownBoxes().empty());
}

TEST_F(PictureViewer, ClickOnThePictureCloses)
{
    open(pictures(1), "101");
    ASSERT_TRUE(form->isVisible());
    // The release event is placed at (5,5) in Image1's own coordinates, with the matching global
    // point; a release, not a press, closes the viewer.
    const QPointF inside(5, 5);
    QMouseEvent release(QEvent::MouseButtonRelease, inside, form->Image1->mapToGlobal(inside), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(form->Image1, &release);
    EXPECT_FALSE(form->isVisible());
}

// Short videos and files are stepped through with the pictures: each shows its name as a
// link that opens the file, or says it is missing; the picture box stays empty for them.
TEST_F(PictureViewer, StepsThroughShortVideosAndFilesToo)
{
    // With shell calls recorded, opening the video link lands in openedTargets(), which is emptied
    // first so the count starts at zero.
    platform::test::recordShell(true);
    platform::test::openedTargets().clear();
    media::PictureList list = pictures(1);
    const QString video = data.put("10001/ShortVideo/V1.mp4", "video");
    // The video and the file entry carry a third field (181 and 4) and join the picture in one
    // list, which makes count 3.
    list.push_back({"V1.mp4", "102", 181});
    // The tip names only the text before the first '|'. The name holds "<b>", which must appear
    // literally in plain text and not as markup.
    list.push_back({"说明<b>.pdf|12|||", "103", 4});
    open(list, "101");
    EXPECT_EQ(position.count, 3);
    EXPECT_EQ(shown(), kColours[0]);

    form->sb2->click();
    EXPECT_FALSE(form->ptip->isHidden());
    EXPECT_EQ(form->Labeltip->textFormat(), Qt::RichText);
    EXPECT_EQ(form->Labeltip->text(), QStringLiteral("短视频：<a href=\"open\">V1.mp4</a>"));
    EXPECT_FALSE(shown().isValid());
    EXPECT_TRUE(form->pictureBytes().isEmpty());
    // Emitting linkActivated stands for a click on the "open" link, which hands the video's full
    // path to the shell.
    emit form->Labeltip->linkActivated(QStringLiteral("open"));
    EXPECT_EQ(platform::test::openedTargets(), QStringList{video});

    // The missing file is named as plain text, whatever its name holds.
    form->sb2->click();
    EXPECT_EQ(form->Labeltip->textFormat(), Qt::PlainText);
    EXPECT_EQ(form->Labeltip->text(), QStringLiteral("该文件没有传输成功：说明<b>.pdf"));
    EXPECT_TRUE(form->Labeltip->styleSheet().contains(QColor(128, 0, 0).name()));
    // The missing file's tip has no link, so the same signal opens nothing and the count stays at
    // 1.
    emit form->Labeltip->linkActivated(QStringLiteral("open"));
    EXPECT_EQ(platform::test::openedTargets().size(), 1);

    // Back on the picture, the picture shows again and the tip is gone.
    form->sb1->click();
    form->sb1->click();
    EXPECT_EQ(shown(), kColours[0]);
    EXPECT_TRUE(form->ptip->isHidden());
}

