// The two double-click handlers: which window opens with what, and every message box.
#include "MediaTestData.h"

#include "media/OpenMessage.h"
#include "media/PictureBox.h"
#include "media/PictureViewer.h"
#include "media/TextWindow.h"
#include "media/VoiceDecoder.h"
#include "media/VoicePlayer.h"
#include "platform/MessageBox.h"
#include "platform/Shell.h"

#include <QLabel>
#include <QPlainTextEdit>

#include <gtest/gtest.h>

using platform::test::shownBoxes;

namespace {

// Every test starts with no recorded message boxes and no opened shell targets, so later checks
// can compare exact counts such as one box or one target. The decoder library path is set to
// mediatest::realDecoder() for each test and reset to an empty QString in TearDown, so no other
// fixture inherits it.
class OpenMessage : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::test::clearBoxes();
        platform::test::openedTargets().clear();
        media::test::setDecoderLibraryPath(mediatest::realDecoder());
    }
    void TearDown() override { media::test::setDecoderLibraryPath(QString()); }

    // Runs `open` and returns the text of the text window it opened ("<none>" if none).
    static QString textWindowOf(const std::function<void()>& open)
    {
        QString text = QStringLiteral("<none>");
        mediatest::withModal(open, [&](QWidget* w) {
            // Only a TForm2 is read; any other modal widget leaves the text untouched.
            if (auto* form = qobject_cast<TForm2*>(w))
                text = form->Memo1->toPlainText();
        });
        return text;
    }
    mediatest::DataFolder data{2};
    // One position is shared by every open call in a test; the friend picture test reads the index
    // the viewer leaves here after its modal run has ended.
    media::ViewerPosition position;
};

// mes0 and content are made to differ so a test can tell which field a window displays. Type 12
// gets the "@视频通话" prefix and every other type gets "shown:", so row(0, "hello") carries mes0
// "shown:hello" and content "hello".
media::MessageRow row(int type, const QString& content, const QString& msgId = QString())
{
    const QString mes0 = type == 12 ? "@视频通话" + content : "shown:" + content;
    return {type, mes0, content, msgId};
}

}  // namespace

TEST_F(OpenMessage, TextLikeRowsOpenTheTextWindow)
{
    // Types 0 and 12 expect their mes0 text, while 35, 47 and 1000 expect the bare content, so the
    // table pins down which field each type displays.
    struct Case {
        int type;
        const char* expected;
    } cases[] = {
        {0, "shown:hello"}, {12, "@视频通话hello"}, {35, "hello"}, {47, "hello"}, {1000, "hello"},
    };
    // Each type goes through both the friend handler (with an empty picture list) and the group
    // handler; the streamed label says which handler and type failed.
    for (const Case& c : cases) {
        EXPECT_EQ(textWindowOf(
                      [&] { media::openFriendMessage(row(c.type, "hello"), {}, data.folders(), position, nullptr); }),
                  QString::fromUtf8(c.expected))
            << "friend " << c.type;
        EXPECT_EQ(
            textWindowOf([&] { media::openGroupMessage(row(c.type, "hello"), data.folders(), position, nullptr); }),
            QString::fromUtf8(c.expected))
            << "group " << c.type;
    }
    // Once every text window's modal run has ended, no TForm2 instance is left behind.
    EXPECT_EQ(TForm2::instance(), nullptr);
}

TEST_F(OpenMessage, FriendPictureOpensTheBrowsingViewerOnItsMessage)
{
    // Each picture gets its own colour, so the pixel read at (0,0) shows which file the viewer
    // loaded.
    data.put("10001/Image/A.png", mediatest::pngBytes(Qt::red));
    data.put("10001/Image/B.png", mediatest::pngBytes(Qt::blue));
    // The entries are (content, msgId). Opening the row whose msgId is "8" must start on the
    // second entry, which gives index 1, "8" in ML and the blue pixel checked below.
    const media::PictureList list{{"<img>A</img>", "7"}, {"<img>B</img>", "8"}};
    int tag = -1;
    QString ml;
    QColor colour;
    ASSERT_TRUE(mediatest::withModal(
        [&] { media::openFriendMessage(row(1, "<img>B</img>", "8"), list, data.folders(), position, nullptr); },
        [&](QWidget* w) {
            auto* form = qobject_cast<TForm3*>(w);
            ASSERT_NE(form, nullptr);
            // Tag 0 marks the browsing viewer from a friend message; the group test below expects
            // 88.
            tag = form->tag();
            ml = form->ML->text();
            colour = form->Image1->picture().pixelColor(0, 0);
        }));
    EXPECT_EQ(tag, 0);
    EXPECT_EQ(ml, QStringLiteral("8"));
    EXPECT_EQ(colour, QColor(Qt::blue));
    EXPECT_EQ(position.index, 1);
}

TEST_F(OpenMessage, GroupPictureOpensAloneOrSaysItIsMissing)
{
    // The group row names "G" but only G_Origin.png exists, and the viewer still shows green, so
    // the group handler finds the "_Origin" file for that name.
    data.put("10001/Image/G_Origin.png", mediatest::pngBytes(Qt::green));
    bool topBarHidden = false;
    QColor colour;
    ASSERT_TRUE(mediatest::withModal(
        [&] { media::openGroupMessage(row(1, "<img>G</img>"), data.folders(), position, nullptr); },
        [&](QWidget* w) {
            auto* form = qobject_cast<TForm3*>(w);
            ASSERT_NE(form, nullptr);
            EXPECT_EQ(form->tag(), 88);
            // The lone-picture viewer from a group hides Panel3.
            topBarHidden = form->Panel3->isHidden();
            colour = form->Image1->picture().pixelColor(0, 0);
        }));
    EXPECT_TRUE(topBarHidden);
    EXPECT_EQ(colour, QColor(Qt::green));
    EXPECT_TRUE(shownBoxes().empty());

    // withModal returns false when no modal window ran. A name with no file gives exactly one
    // information box instead of a viewer.
    EXPECT_FALSE(mediatest::withModal(
        [&] { media::openGroupMessage(row(1, "<img>none</img>"), data.folders(), position, nullptr); },
        [](QWidget*) {}));
    ASSERT_EQ(shownBoxes().size(), 1u);
    EXPECT_EQ(shownBoxes()[0].caption, QStringLiteral("提示"));
    EXPECT_EQ(shownBoxes()[0].icon, platform::BoxIcon::Information);
    EXPECT_EQ(shownBoxes()[0].text, QStringLiteral("图片文件丢失或未成功下载"));
}

TEST_F(OpenMessage, FriendVoiceOpensThePlayerOrSaysItIsLost)
{
    // put returns the full path. The player's ML must equal it, so content "hi+1234" resolves to
    // Audio/hi.amr, the part before '+'.
    const QString voice = data.put("10001/Audio/hi.amr", mediatest::amrClip(300));
    QString ml;
    ASSERT_TRUE(mediatest::withModal(
        [&] { media::openFriendMessage(row(3, "hi+1234"), {}, data.folders(), position, nullptr); },
        [&](QWidget* w) {
            auto* form = qobject_cast<TForm10*>(w);
            ASSERT_NE(form, nullptr);
            ml = form->ML->text();
        }));
    EXPECT_EQ(ml, voice);

    // Content with no '+', a name with no file, and a name that starts with ".." each get exactly
    // one warning and no player.
    for (const char* content : {"hi", "gone+1234", "../10001/Audio/hi+1"}) {
        // Boxes are cleared on every pass, so the size check counts only this content's box.
        platform::test::clearBoxes();
        EXPECT_FALSE(mediatest::withModal(
            [&] { media::openFriendMessage(row(3, content), {}, data.folders(), position, nullptr); },
            [](QWidget*) {}));
        ASSERT_EQ(shownBoxes().size(), 1u) << content;
        EXPECT_EQ(shownBoxes()[0].caption, QStringLiteral("警告"));
        EXPECT_EQ(shownBoxes()[0].text, QStringLiteral("该条语音丢失，请尝试重新导出！"));
    }
}

TEST_F(OpenMessage, GroupVoiceGoesToTheDesktopOrNowhere)
{
    const QString voice = data.put("10001/Audio/gv.amr", mediatest::amrClip(200));
    // Group voice rows open no modal window. The first call hands the found file to the shell; the
    // missing one does nothing and shows no box.
    media::openGroupMessage(row(3, "gv+99"), data.folders(), position, nullptr);
    media::openGroupMessage(row(3, "missing+99"), data.folders(), position, nullptr);
    // Exactly one target is recorded, the gv.amr path, which shows the missing name added nothing.
    EXPECT_EQ(platform::test::openedTargets(), QStringList{voice});
    EXPECT_TRUE(shownBoxes().empty());
}
