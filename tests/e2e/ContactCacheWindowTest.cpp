// The friend list cache as the window uses it: built once with the busy notice, reused
// while the database is unchanged, built again when it changed, rebuilt by the refresh button,
// and a cache that cannot be read.
#include "BrowseData.h"
#include "BrowseWindow.h"

#include "app/BusyNotice.h"
#include "app/BusyNoticeWindow.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QTimer>

using namespace browsetest;

namespace {
using testsupport::readAll;

// What the window looked like while the cache was being built, seen between its steps.
struct BuildWatch {
    bool sawNotice = false;
    bool windowEnabledDuringNotice = false;
    QString noticeText;
};
}  // namespace

TEST_F(BrowseWindowTest, CacheIsBuiltOnFirstReadWithTheBusyNoticeAndReusedAfter)
{
    openOn(twoAccounts());
    TForm7 notice(&form());
    BuildWatch watch;
    QTimer poll;
    poll.setInterval(0);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!app::BusyNotice::active())
            return;
        watch.sawNotice = true;
        watch.windowEnabledDuringNotice |= form().isEnabled();
        watch.noticeText = notice.tipText();
    });
    poll.start();
    read(kGen1);
    poll.stop();
    EXPECT_TRUE(watch.sawNotice);
    EXPECT_FALSE(watch.windowEnabledDuringNotice);
    EXPECT_EQ(watch.noticeText, "正在刷新好友列表，请稍候...");
    EXPECT_TRUE(form().isEnabled());
    EXPECT_FALSE(notice.isVisible());

    const QString cache = accountFolder(kGen1) + "VeskQQList.xml";
    const QByteArray built = readAll(cache);
    ASSERT_FALSE(built.isEmpty());
    EXPECT_TRUE(built.contains("QQ=\"20001\""));
    EXPECT_TRUE(built.contains("张三"));

    // Read again with the database unchanged: the cache is used as it stands.
    const QDateTime builtAt = QFileInfo(cache).lastModified();
    read(kGen1);
    EXPECT_EQ(readAll(cache), built);
    EXPECT_EQ(QFileInfo(cache).lastModified(), builtAt);
    EXPECT_EQ(column(grid("cxGrid1TableView1"), 2), (QStringList{"20002", "20001"}));

    // A friend added to the database after the build: the next read notices the change and
    // builds the list again (as a re-import under the same name needs).
    ASSERT_TRUE(testsupport::execSql(accountFolder(kGen1) + "QQ.db",
                                     "insert into tb_message(uin, time, type, flag, content, msgId) "
                                     "values(20009, 1400000000, 0, 1, 'new', 99)"));
    read(kGen1);
    EXPECT_EQ(column(grid("cxGrid1TableView1"), 2), (QStringList{"20009", "20002", "20001"}));
    EXPECT_TRUE(readAll(cache).contains("QQ=\"20009\""));

    control<QPushButton>("cxButton2")->click();
    EXPECT_EQ(column(grid("cxGrid1TableView1"), 2), (QStringList{"20009", "20002", "20001"}));
    EXPECT_TRUE(readAll(cache).contains("QQ=\"20009\""));
    // The refreshed list shows its first friend's conversation.
    EXPECT_EQ(column(grid("cxGridDBTableView1"), 2), QStringList{"new"});
    EXPECT_TRUE(shownBoxes().isEmpty());
}

TEST_F(BrowseWindowTest, UnreadableCacheShowsTheReaderErrorInTheFailureBox)
{
    fixtures::DataFolder data = twoAccounts();
    openOn(data);
    ASSERT_TRUE(testsupport::writeFile(accountFolder(kGen1) + "VeskQQList.xml", "<QQlist><item QQ=\"1\">x</QQlist>"));
    read(kGen1);
    ASSERT_EQ(platform::test::shownBoxes().size(), 1u);
    const platform::ShownBox box = platform::test::shownBoxes()[0];
    EXPECT_EQ(box.caption, "错误");
    EXPECT_EQ(box.icon, platform::BoxIcon::Error);
    EXPECT_FALSE(box.text.isEmpty());
    EXPECT_EQ(grid("cxGrid1TableView1")->rowCount(), 0);
    // The read ended there: no group list, the buttons stay off.
    EXPECT_EQ(grid("cxGridDBTableView3")->rowCount(), 0);
    EXPECT_FALSE(control<QPushButton>("BitBtn6")->isEnabled());
}

// A cache edited by hand: a number that is not a decimal integer shows in the list but never
// reaches a statement; its conversation is simply empty.
TEST_F(BrowseWindowTest, CacheNumberThatIsNotAnIntegerGivesAnEmptyConversation)
{
    openOn(twoAccounts());
    ASSERT_TRUE(testsupport::writeFile(accountFolder(kGen1) + "VeskQQList.xml",
                                       "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<QQlist>\n"
                                       "  <item ID=\"1\" QQ=\"1 or 1=1\" date=\"2013-05-31 12:00\">坏号码</item>\n"
                                       "  <item ID=\"2\" QQ=\"20001\" date=\"2013-05-31 11:35\">张三</item>\n"
                                       "</QQlist>\n"));
    read(kGen1);
    EXPECT_EQ(column(grid("cxGrid1TableView1"), 0), (QStringList{"坏号码", "张三"}));
    EXPECT_EQ(grid("cxGridDBTableView1")->rowCount(), 0);
    EXPECT_EQ(labelText("Label1"), "共 0 条");
    EXPECT_TRUE(shownBoxes().isEmpty());
    clickRow(grid("cxGrid1TableView1"), 1);
    EXPECT_EQ(labelText("Label1"), "共 3 条");
}

// The QQ data is only read: after a read, clicks, a search and a refresh, every file is as
// it was, apart from the two files of the contact cache.
TEST_F(BrowseWindowTest, ReadingLeavesTheDataFolderByteForByte)
{
    openOn(twoAccounts());
    const QStringList cacheFiles{QStringLiteral("contents/10001/VeskQQList.xml"),
                                 QStringLiteral("contents/10001/QQFriendList.xms")};
    const QByteArray before = testsupport::treeDigest(dataFolder(), cacheFiles);
    read(kGen1);
    clickRow(grid("cxGrid1TableView1"), 1);
    control<QPushButton>("BitBtn6")->click();
    control<QPushButton>("cxButton2")->click();
    EXPECT_TRUE(QFileInfo::exists(accountFolder(kGen1) + "VeskQQList.xml"));
    EXPECT_TRUE(QFileInfo::exists(accountFolder(kGen1) + "QQFriendList.xms"));
    EXPECT_EQ(testsupport::treeDigest(dataFolder(), cacheFiles), before);
}
