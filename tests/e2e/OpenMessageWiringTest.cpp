// Double-clicks on the message views hand the clicked row's values to the media windows.
#include "BrowseData.h"
#include "BrowseWindow.h"

#include "media/PictureViewer.h"
#include "media/TextWindow.h"

#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTimer>

using namespace browsetest;

namespace {
// Double-clicks `row` of `view` and describes what opened: "text:<text>", "picture:<ML>",
// or "none".
QString doubleClick(app::GridView* view, int row)
{
    QString opened = QStringLiteral("none");
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal)
            return;
        if (auto* text = qobject_cast<TForm2*>(modal))
            opened = QStringLiteral("text:") + text->Memo1->toPlainText();
        else if (auto* picture = qobject_cast<TForm3*>(modal))
            opened = QStringLiteral("picture:") + picture->ML->text();
        modal->close();
    });
    poll.start();
    emit view->doubleClicked(view->model()->index(row, 2));
    poll.stop();
    return opened;
}
}  // namespace

TEST_F(BrowseWindowTest, DoubleClicksOpenTheClickedMessage)
{
    openOn(twoAccounts());
    read(kGen1);
    app::GridView* friendView = grid("cxGridDBTableView1");
    // 李四: a video call shows its shown text, an unknown kind its raw content.
    EXPECT_EQ(doubleClick(friendView, 0), "text:@视频通话abc");
    EXPECT_EQ(doubleClick(friendView, 1), "text:xyz");

    clickRow(grid("cxGrid1TableView1"), 1);  // 张三: text, picture, voice
    EXPECT_EQ(doubleClick(friendView, 0), "text:你好");
    const QString pictureId = friendView->displayText(1, 4);
    EXPECT_EQ(doubleClick(friendView, 1), "picture:" + pictureId);
    platform::test::clearBoxes();
    EXPECT_EQ(doubleClick(friendView, 2), "none");
    EXPECT_EQ(shownBoxes(), QStringList{"警告|该条语音丢失，请尝试重新导出！"});

    control<QTabWidget>("cxPageControl1")->setCurrentIndex(1);
    EXPECT_EQ(doubleClick(grid("cxGridDBTableView4"), 1), "text:你好");
}
