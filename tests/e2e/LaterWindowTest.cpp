// A copy of later QQ versions in the window: the warning of a copy from QQ 9 or later on
// reading, the owner's nickname beneath the account box, and a group table that cannot be
// read said in the engine's box instead of shown as an empty conversation.
#include "BrowseWindow.h"

#include <QComboBox>

using namespace browsetest;

TEST_F(BrowseWindowTest, LaterCopyWarnsOfQQNTNamesTheOwnerAndSaysAnUnreadableGroup)
{
    fixtures::Account a;
    a.uin = QStringLiteral("730215864");
    a.perFriendTables = true;
    a.friendListForm = fixtures::FriendListForm::None;
    a.nickname = QStringLiteral("小林");
    fixtures::Friend lin;
    lin.uin = QStringLiteral("385920174");
    lin.messages = {message(1460000000, 0, 1, QStringLiteral("你好"))};
    a.friends = {lin};
    fixtures::Group good{QStringLiteral("591736284"), QStringLiteral("跑步爱好者"),
                         {groupMessage(1460000000, 0, QStringLiteral("385920174"), QStringLiteral("林晓"),
                                       QStringLiteral("早"))}};
    fixtures::Group bad{QStringLiteral("123456"), QStringLiteral("坏群"), {}};
    bad.damagedTable = true;
    fixtures::Group empty{QStringLiteral("654321"), QStringLiteral("空群"), {}};
    empty.messageTable = false;
    a.groups = {good, bad, empty};
    fixtures::Account plain;  // the same without a nickname and without the QQNT folder
    plain = a;
    plain.uin = QStringLiteral("730215865");
    plain.nickname.clear();
    fixtures::DataFolder data;
    data.accounts = {a, plain};
    data.qqnt = true;
    openOn(data);

    auto* accounts = control<QComboBox>("ComboBox3");
    accounts->setCurrentIndex(accounts->findText(QStringLiteral("730215865")));
    EXPECT_EQ(labelText("accountHint"), QStringLiteral("多用户可以选择查看"));
    accounts->setCurrentIndex(accounts->findText(QStringLiteral("730215864")));
    EXPECT_EQ(labelText("accountHint"), QStringLiteral("昵称：小林"));

    platform::test::clearBoxes();
    read(QStringLiteral("730215864"));
    EXPECT_EQ(shownBoxes(), QStringList{QStringLiteral("警告|此记录来自新版QQ，近期的聊天在加密的新数据库中，无法读取")});
    // The old database is still shown.
    EXPECT_EQ(grid("cxGridDBTableView1")->rowCount(), 1);
    ASSERT_EQ(grid("cxGridDBTableView3")->rowCount(), 3);
    EXPECT_EQ(grid("cxGridDBTableView4")->rowCount(), 1);

    platform::test::clearBoxes();
    clickRow(grid("cxGridDBTableView3"), 1);
    const QStringList boxes = shownBoxes();
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0].startsWith(QStringLiteral("错误|以下为错误信息，您可以发给作者\r"))) << boxes[0].toStdString();
    EXPECT_TRUE(boxes[0].contains(QStringLiteral("no such column"))) << boxes[0].toStdString();
    EXPECT_EQ(grid("cxGridDBTableView4")->rowCount(), 0);

    // A group without a table of its own is quietly empty; a readable one shows again.
    platform::test::clearBoxes();
    clickRow(grid("cxGridDBTableView3"), 2);
    EXPECT_EQ(grid("cxGridDBTableView4")->rowCount(), 0);
    clickRow(grid("cxGridDBTableView3"), 0);
    EXPECT_EQ(grid("cxGridDBTableView4")->rowCount(), 1);
    EXPECT_TRUE(shownBoxes().isEmpty());
}
