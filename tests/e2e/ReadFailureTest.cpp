// Every way the read can stop, the box it shows, and what the window holds afterwards.
#include "BrowseData.h"
#include "BrowseWindow.h"

#include "support/TestSupport.h"

#include <QDir>
#include <QLabel>
#include <QPushButton>

using namespace browsetest;

namespace {
QString engineBox(const QString& engineText)
{
    return QStringLiteral("错误|以下为错误信息，您可以发给作者\r") + engineText;
}
}  // namespace

// After a good read, a read that stops at the account box leaves the views as they were,
// except the friend list.
TEST_F(BrowseWindowTest, NoAccountsWarnsAndEmptiesOnlyTheFriendList)
{
    openOn(twoAccounts());
    read(kGen1);
    QDir().mkpath(privatePath("empty"));
    chooseFolder(privatePath("empty"));
    platform::test::clearBoxes();
    read(QString());
    EXPECT_EQ(shownBoxes(), QStringList{"警告|请选择正确的QQ文件夹"});
    EXPECT_EQ(grid("cxGrid1TableView1")->rowCount(), 0);
    EXPECT_EQ(grid("cxGridDBTableView1")->rowCount(), 2);
    EXPECT_EQ(grid("cxGridDBTableView3")->rowCount(), 2);
    EXPECT_EQ(grid("cxGridDBTableView4")->rowCount(), 2);
    EXPECT_EQ(labelText("Label1"), "共 2 条");
}

// A read that stops at the database has closed the connection: every view is empty, the
// count label and the buttons keep what the earlier read gave them.
TEST_F(BrowseWindowTest, DatabaseFailuresEmptyEveryView)
{
    struct Case {
        const char* name;
        fixtures::DatabaseState state;
        QString expectedBox;  // "" for the engine error box
    } cases[] = {
        {"missing QQ.db", fixtures::DatabaseState::Missing, "警告|数据文件不存在！请重新导出！"},
        {"not SQLite", fixtures::DatabaseState::NotSqlite, ""},
    };
    fixtures::DataFolder data = twoAccounts();
    fixtures::Account broken = data.accounts[0];
    for (size_t i = 0; i < std::size(cases); ++i) {
        broken.uin = QString::number(30001 + int(i));
        broken.database = cases[i].state;
        data.accounts.push_back(broken);
    }
    openOn(data);
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        read(kGen1);
        ASSERT_EQ(grid("cxGridDBTableView1")->rowCount(), 2);
        platform::test::clearBoxes();
        read(QString::number(30001 + int(i)));
        const QStringList boxes = shownBoxes();
        ASSERT_EQ(boxes.size(), 1);
        if (cases[i].expectedBox.isEmpty())
            EXPECT_TRUE(boxes[0].startsWith(engineBox(QString()))) << boxes[0].toStdString();
        else
            EXPECT_EQ(boxes[0], cases[i].expectedBox);
        for (const char* view : {"cxGrid1TableView1", "cxGridDBTableView1", "cxGridDBTableView3", "cxGridDBTableView4",
                                 "cxGridDBTableView5"})
            EXPECT_EQ(grid(view)->rowCount(), 0) << view;
        EXPECT_EQ(labelText("Label1"), "共 2 条");
        EXPECT_TRUE(control<QPushButton>("BitBtn6")->isEnabled());
        EXPECT_TRUE(control<QWidget>("Panel10")->isVisible());
    }
}

// A database with messages but no group tables: the friend side is shown, then the group
// list's engine error ends the read before the buttons are enabled.
TEST_F(BrowseWindowTest, GroupListErrorStopsAfterTheFriends)
{
    openOn(fixtures::DataFolder{});
    const QString db = dataFolder() + "/contents/40001/QQ.db";
    QDir().mkpath(dataFolder() + "/contents/40001");
    QDir().mkpath(dataFolder() + "/40001");
    ASSERT_TRUE(testsupport::execSql(db, "create table tb_message(uin integer, time integer, type integer, "
                                         "flag integer, content text, msgId integer);"
                                         "insert into tb_message values(555, 1370000000, 0, 0, 'hi', 1)"));
    chooseFolder(dataFolder());
    read("40001");
    EXPECT_EQ(shownBoxes(), QStringList{engineBox("no such table: tb_TroopMsg")});
    EXPECT_EQ(column(grid("cxGrid1TableView1"), 2), QStringList{"555"});
    EXPECT_EQ(column(grid("cxGridDBTableView1"), 2), QStringList{"hi"});
    EXPECT_EQ(labelText("Label1"), "共 1 条");
    EXPECT_EQ(grid("cxGridDBTableView3")->rowCount(), 0);
    EXPECT_EQ(grid("cxGridDBTableView4")->rowCount(), 0);
    EXPECT_FALSE(control<QPushButton>("BitBtn6")->isEnabled());
    EXPECT_FALSE(control<QPushButton>("cxButton2")->isEnabled());
    EXPECT_TRUE(control<QWidget>("Panel10")->isVisible());
}
