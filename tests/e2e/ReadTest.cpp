// The read button on a generation-1 and a generation-2 account: both lists, the first
// conversations, the header, the count label, the last-chat column, the tabs, and the list
// handlers that show another conversation.
#include "BrowseData.h"
#include "BrowseWindow.h"

#include "core/Settings.h"
#include "store/Database.h"

#include <QAction>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

using namespace browsetest;

namespace {
// An empty list rather than an isEmpty() check, so a failing EXPECT_EQ prints the text of every
// unexpected box.
const QStringList kNoBoxes;
}

TEST_F(BrowseWindowTest, Generation1ReadShowsListsAndFirstConversations)
{
    openOn(twoAccounts());
    read(kGen1);
    EXPECT_EQ(shownBoxes(), kNoBoxes);

    app::GridView* friends = grid("cxGrid1TableView1");
    EXPECT_EQ(column(friends, 0), (QStringList{"李四", "张三"}));
    // Friends are ordered by their newest message: 20002's last chat at 12:34 comes before 20001's
    // at 11:35.
    EXPECT_EQ(column(friends, 2), (QStringList{"20002", "20001"}));
    // The last chat is each friend's newest message.
    EXPECT_EQ(column(friends, 1), (QStringList{"2013-05-31 12:34", "2013-05-31 11:35"}));

    // The first friend's conversation: kind 12 and an unknown kind 5 with flag 2.
    app::GridView* messages = grid("cxGridDBTableView1");
    // The unknown kind 5 with flag 2 gets an empty type and an empty direction, but its raw
    // content still shows in column 2.
    EXPECT_EQ(column(messages, 0), (QStringList{"视频", ""}));
    EXPECT_EQ(column(messages, 1), (QStringList{"对方", ""}));
    EXPECT_EQ(column(messages, 2), (QStringList{"@视频通话abc", "xyz"}));
    EXPECT_EQ(column(messages, 3), (QStringList{"2013-05-31 12:33", "2013-05-31 12:34"}));
    EXPECT_EQ(labelText("Label1"), "共 2 条");
    // The header shows the first friend in the list, and the count label counts that friend's two
    // messages.
    EXPECT_EQ(labelText("Label3"), "QQ:20002");
    EXPECT_EQ(labelText("Label2"), "李四");

    // Groups with messages, newest activity first; one without a tb_troop row under its number.
    app::GridView* groups = grid("cxGridDBTableView3");
    EXPECT_EQ(column(groups, 0), (QStringList{"同学群", "300002"}));
    EXPECT_EQ(column(groups, 2), (QStringList{"300001", "300002"}));
    // Item 1 of the group view is shown for a generation-1 account; the generation-2 test below
    // expects it hidden.
    EXPECT_TRUE(groups->isItemShown(1));
    EXPECT_EQ(column(grid("cxGridDBTableView4"), 3), (QStringList{"大家好", "你好"}));
    EXPECT_EQ(column(grid("cxGridDBTableView4"), 2), (QStringList{"张三", "李四"}));

    EXPECT_TRUE(control<QPushButton>("BitBtn6")->isEnabled());
    EXPECT_TRUE(control<QPushButton>("cxButton2")->isEnabled());
    // Both exports and the one-key transfer are there with no update file read.
    EXPECT_TRUE(control<QWidget>("Panel10")->isVisible());
    EXPECT_TRUE(control<QWidget>("Panel4")->isVisible());
    EXPECT_TRUE(control<QAction>("dxBarButton23")->isVisible());
    // A successful read stores the account number under DirverQQ/LastID in the settings.
    EXPECT_EQ(core::settings().readString(core::keys::DirverQQ, core::keys::LastID, QString()), kGen1);
}

TEST_F(BrowseWindowTest, ClickingAFriendShowsItsConversationPicturesAndHeader)
{
    openOn(twoAccounts());
    read(kGen1);
    clickRow(grid("cxGrid1TableView1"), 1);
    app::GridView* messages = grid("cxGridDBTableView1");
    EXPECT_EQ(column(messages, 0), (QStringList{"文字", "图片", "语音"}));
    EXPECT_EQ(column(messages, 1), (QStringList{"我", "对方", "我"}));
    EXPECT_EQ(column(messages, 2), (QStringList{"你好", "@双击打开图片", "@双击打开语音留言"}));
    // Column 6 holds the raw kinds 0, 1 and 3, which columns 0 and 2 show as text, picture and
    // voice.
    EXPECT_EQ(column(messages, 6), (QStringList{"0", "1", "3"}));
    EXPECT_EQ(labelText("Label1"), "共 3 条");
    EXPECT_EQ(labelText("Label3"), "QQ:20001");
    EXPECT_EQ(labelText("Label2"), "张三");
    // The picture view lists only this conversation's picture messages, here the single one from
    // 对方.
    EXPECT_EQ(column(grid("cxGridDBTableView5"), 2), (QStringList{"<img>PIC1</img>"}));
}

TEST_F(BrowseWindowTest, EveryClickAndKeyReleaseRerunsTheQuery)
{
    openOn(twoAccounts());
    read(kGen1);
    int friendRuns = 0;
    int groupRuns = 0;
    // The counters are connected after the read, so only the runs caused by the clicks and keys
    // below are counted.
    QObject::connect(&form().recordStore().UniQ1, &store::Query::changed, [&] { ++friendRuns; });
    QObject::connect(&form().recordStore().UniQ5, &store::Query::changed, [&] { ++groupRuns; });

    app::GridView* friends = grid("cxGrid1TableView1");
    clickRow(friends, 0);
    // A second click on the row already shown still reruns the query, so the count is 2, not 1.
    clickRow(friends, 0);
    EXPECT_EQ(friendRuns, 2);
    // Key_Down moves from row 0 to row 1 (张三), which reruns the query and updates the header to
    // 20001.
    QTest::keyClick(friends, Qt::Key_Down);
    EXPECT_EQ(friendRuns, 3);
    EXPECT_EQ(labelText("Label3"), "QQ:20001");

    control<QTabWidget>("cxPageControl1")->setCurrentIndex(1);
    app::GridView* groups = grid("cxGridDBTableView3");
    clickRow(groups, 1);
    EXPECT_EQ(groupRuns, 1);
    EXPECT_EQ(column(grid("cxGridDBTableView4"), 3), (QStringList{"早"}));
    // Key_Up goes from group 300002 back to 300001, whose two messages return.
    QTest::keyClick(groups, Qt::Key_Up);
    EXPECT_EQ(groupRuns, 2);
    EXPECT_EQ(column(grid("cxGridDBTableView4"), 3), (QStringList{"大家好", "你好"}));
    // Group queries leave the count label alone.
    EXPECT_EQ(labelText("Label1"), "共 3 条");
}

// Switching from a generation-2 account back to a generation-1 one must undo the hiding, not keep
// it.
TEST_F(BrowseWindowTest, Generation2HidesLastChatAndGeneration1ShowsItAgain)
{
    openOn(twoAccounts());
    read(kGen2);
    EXPECT_EQ(shownBoxes(), kNoBoxes);
    app::GridView* groups = grid("cxGridDBTableView3");
    EXPECT_FALSE(groups->isItemShown(1));
    EXPECT_EQ(column(groups, 0), (QStringList{"周末群", "空群"}));
    EXPECT_EQ(column(groups, 2), (QStringList{"400001", "400002"}));
    EXPECT_EQ(column(grid("cxGridDBTableView4"), 3), (QStringList{"打球"}));
    EXPECT_EQ(column(grid("cxGrid1TableView1"), 0), (QStringList{"王五"}));

    // A listed group without a message table: an empty view and no message.
    control<QTabWidget>("cxPageControl1")->setCurrentIndex(1);
    // Row 1 is 空群, which is listed but has no message table of its own.
    clickRow(groups, 1);
    EXPECT_EQ(grid("cxGridDBTableView4")->rowCount(), 0);
    EXPECT_EQ(shownBoxes(), kNoBoxes);

    // Reading generation 1 after generation 2 shows item 1 and column 1 again.
    read(kGen1);
    EXPECT_TRUE(groups->isItemShown(1));
    EXPECT_FALSE(groups->isColumnHidden(1));
}

TEST_F(BrowseWindowTest, ReadSwitchesToTheFriendsTabFirst)
{
    openOn(twoAccounts());
    auto* tabs = control<QTabWidget>("cxPageControl1");
    // On the groups tab the friend message view is hidden; the read has to bring tab 0 back.
    tabs->setCurrentIndex(1);
    ASSERT_FALSE(grid("cxGridDBTableView1")->isVisible());
    read(kGen1);
    EXPECT_EQ(tabs->currentIndex(), 0);
    EXPECT_TRUE(grid("cxGridDBTableView1")->isVisible());
    EXPECT_FALSE(grid("cxGridDBTableView4")->isVisible());
    EXPECT_TRUE(control<QWidget>("headerBar")->isVisible());
    EXPECT_TRUE(control<QPushButton>("cxButton2")->isVisible());
}
