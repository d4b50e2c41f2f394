// Searching all conversations from the window: the scope box, the results with their
// conversation names, opening a found message in its conversation, the date range, and the
// jump to a date in the friend and group views.
#include "BrowseWindow.h"

#include "app/BusyNotice.h"
#include "app/BusyNoticeWindow.h"
#include "fixtures/Content.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>

using namespace browsetest;

namespace {
constexpr qint64 kDay1 = 1356998400;  // 2013-01-01 00:00 UTC
constexpr qint64 kDay = 86400;

// One generation-2 account: a friend with 200 generated messages and a few of its own, a
// second friend, and a group, each with "月光" somewhere.
fixtures::DataFolder searchAllData()
{
    using namespace fixtures;
    Friend busy;
    busy.uin = QStringLiteral("70001");
    busy.name = QStringLiteral("李娜");
    busy.generated.count = 200;
    busy.generated.firstTime = kDay1 - 400 * kDay;
    busy.messages = {
        browsetest::message(kDay1 + 60, kind::Text, flag::Sent, QStringLiteral("月光，明天见")),
        browsetest::message(kDay1 + 2 * kDay, kind::Text, flag::Received, QStringLiteral("早上好")),
        browsetest::message(kDay1 + 3 * kDay, kind::Picture, flag::Received, imgContent(QStringLiteral("月光"))),
        browsetest::message(kDay1 + 4 * kDay, kind::Text, flag::Received, QStringLiteral("又是月光"))};
    Friend other;
    other.uin = QStringLiteral("70002");
    other.name = QStringLiteral("小明同学");
    other.messages = {browsetest::message(kDay1 + kDay, kind::Text, flag::Received, QStringLiteral("大家月光"))};
    Group weekend;
    weekend.code = QStringLiteral("500001");
    weekend.name = QStringLiteral("周末球队");
    for (int i = 0; i < 50; ++i)
        weekend.messages.push_back(browsetest::groupMessage(kDay1 - 100 * kDay + i * 3600, kind::Text,
                                                            QStringLiteral("20001"), QStringLiteral("张三"),
                                                            QStringLiteral("训练 %1").arg(i)));
    weekend.messages.push_back(browsetest::groupMessage(kDay1 + 2 * kDay + 60, kind::Text, QStringLiteral("20002"),
                                                        QStringLiteral("王五"), QStringLiteral("群里月光")));
    weekend.messages.push_back(browsetest::groupMessage(kDay1 + 5 * kDay, kind::Text, QStringLiteral("20001"),
                                                        QStringLiteral("张三"), QStringLiteral("最后一条")));
    Account a;
    a.uin = QStringLiteral("60001");
    a.generation = 2;
    a.friendListForm = FriendListForm::XmlPlist;
    a.friends = {busy, other};
    a.groups = {weekend};
    DataFolder data;
    data.accounts = {a};
    return data;
}
}  // namespace

class SearchAllWindowTest : public BrowseWindowTest {
protected:
    void SetUp() override
    {
        BrowseWindowTest::SetUp();
        ASSERT_TRUE(cache_.isValid());
        oldCache_ = qgetenv("XDG_CACHE_HOME");
        qputenv("XDG_CACHE_HOME", cache_.path().toUtf8());
        openOn(searchAllData());
        read("60001");
    }
    void TearDown() override
    {
        qputenv("XDG_CACHE_HOME", oldCache_);
        BrowseWindowTest::TearDown();
    }
    void searchAll(const QString& keyword, bool newestFirst)
    {
        control<QComboBox>("ComboBox4")->setCurrentIndex(1);
        control<QLineEdit>("Edit1")->setText(keyword);
        control<QCheckBox>("CheckBox1")->setChecked(newestFirst);
        control<QPushButton>("BitBtn6")->click();
    }
    QTemporaryDir cache_;
    QByteArray oldCache_;
};

TEST_F(SearchAllWindowTest, ResultsOfEveryConversationWithTheirNames)
{
    EXPECT_EQ(control<QComboBox>("ComboBox4")->currentIndex(), 0);  // this conversation by default
    searchAll(QStringLiteral("月光"), true);
    app::GridView* results = grid("cxGridDBTableView6");
    EXPECT_TRUE(results->isVisible());
    EXPECT_FALSE(grid("cxGridDBTableView1")->isVisible());
    EXPECT_EQ(column(results, 0), (QStringList{"李娜", "周末球队", "小明同学", "李娜"}));
    EXPECT_EQ(column(results, 2), (QStringList{"又是月光", "群里月光", "大家月光", "月光，明天见"}));
    EXPECT_EQ(column(results, 1), (QStringList{"对方", "王五", "对方", "我"}));
    EXPECT_EQ(labelText("Label1"), "共 4 条");

    // Two characters go by the scan, with the same rows.
    searchAll(QStringLiteral("月光"), false);
    const QStringList indexed = column(results, 2);
    searchAll(QStringLiteral("光"), false);
    EXPECT_EQ(column(results, 2), indexed);

    // The date range, both ends inclusive; from after to is refused.
    control<QCheckBox>("CheckBox3")->setChecked(true);
    control<QDateEdit>("DateEdit1")->setDate(QDate(2013, 1, 2));
    control<QDateEdit>("DateEdit2")->setDate(QDate(2013, 1, 3));
    searchAll(QStringLiteral("月光"), false);
    EXPECT_EQ(column(results, 2), (QStringList{"大家月光", "群里月光"}));
    control<QDateEdit>("DateEdit1")->setDate(QDate(2013, 1, 4));
    searchAll(QStringLiteral("月光"), false);
    EXPECT_EQ(shownBoxes(), QStringList{"警告|开始日期不能晚于结束日期！"});

    // Clicking a friend shows its conversation again.
    clickRow(grid("cxGrid1TableView1"), 0);
    EXPECT_FALSE(results->isVisible());
    EXPECT_TRUE(grid("cxGridDBTableView1")->isVisible());
}

TEST_F(SearchAllWindowTest, AFoundMessageOpensInItsConversationFocused)
{
    const QString friendCount = labelText("Label1");
    searchAll(QStringLiteral("月光"), false);
    app::GridView* results = grid("cxGridDBTableView6");
    ASSERT_EQ(results->rowCount(), 4);
    ASSERT_NE(labelText("Label1"), friendCount);

    // A group hit by double-click: the groups tab, the group, the message focused.
    emit results->doubleClicked(results->model()->index(2, 2));
    EXPECT_EQ(control<QTabWidget>("cxPageControl1")->currentIndex(), 1);
    app::GridView* groupView = grid("cxGridDBTableView4");
    ASSERT_EQ(groupView->rowCount(), 52);
    EXPECT_EQ(groupView->displayText(groupView->focusedRow(), 3), "群里月光");
    EXPECT_TRUE(groupView->viewport()->rect().contains(
        groupView->visualRect(groupView->model()->index(groupView->focusedRow(), 3)).center()));

    // Back on the friends tab the count is the friend view's again, not the results'.
    control<QTabWidget>("cxPageControl1")->setCurrentIndex(0);
    EXPECT_TRUE(grid("cxGridDBTableView1")->isVisible());
    EXPECT_EQ(labelText("Label1"), friendCount);

    // A friend hit by the context command: the friend's whole conversation, the hit focused.
    searchAll(QStringLiteral("月光"), false);
    results->focusRow(3);
    control<QAction>("N1")->trigger();
    EXPECT_TRUE(shownBoxes().isEmpty());
    app::GridView* friendView = grid("cxGridDBTableView1");
    EXPECT_TRUE(friendView->isVisible());
    ASSERT_EQ(friendView->rowCount(), 204);
    EXPECT_EQ(labelText("Label1"), "共 204 条");
    EXPECT_EQ(friendView->displayText(friendView->focusedRow(), 2), "又是月光");
    EXPECT_EQ(labelText("Label3"), "QQ:70001");
}

TEST_F(SearchAllWindowTest, JumpToADateInTheFriendAndGroupViews)
{
    QDateEdit* jump = control<QDateEdit>("DateEdit3");
    app::GridView* friendView = grid("cxGridDBTableView1");
    app::GridView* friends = grid("cxGrid1TableView1");
    const int busyRow = int(column(friends, 2).indexOf("70001"));
    ASSERT_GE(busyRow, 0);
    clickRow(friends, busyRow);
    ASSERT_EQ(friendView->rowCount(), 204);
    // The date boxes start at the conversation's own days: the jump at its first (without
    // jumping), the search range across it.
    EXPECT_EQ(jump->date(), QDate(2011, 11, 28));
    EXPECT_EQ(friendView->focusedRow(), 0);
    EXPECT_EQ(control<QDateEdit>("DateEdit1")->date(), QDate(2011, 11, 28));
    EXPECT_EQ(control<QDateEdit>("DateEdit2")->date(), QDate(2013, 1, 5));
    clickRow(grid("cxGridDBTableView3"), 0);
    EXPECT_EQ(jump->date(), QDate(2012, 9, 23));
    EXPECT_EQ(control<QDateEdit>("DateEdit2")->date(), QDate(2013, 1, 6));
    // A range in use stays as the user set it.
    control<QCheckBox>("CheckBox3")->setChecked(true);
    clickRow(friends, busyRow);
    EXPECT_EQ(jump->date(), QDate(2011, 11, 28));
    EXPECT_EQ(control<QDateEdit>("DateEdit2")->date(), QDate(2013, 1, 6));
    control<QCheckBox>("CheckBox3")->setChecked(false);
    const struct {
        QDate day;
        const char* friendText;  // 李娜's conversation
        const char* groupText;   // 周末球队
    } cases[] = {
        {{2011, 1, 1}, nullptr, "训练 0"},           // before the first message
        {{2013, 1, 1}, "月光，明天见", "群里月光"},  // a day with a message / between two
        {{2013, 1, 2}, "早上好", "群里月光"},       {{2013, 1, 4}, "@双击打开图片", "最后一条"},
        {{2013, 1, 9}, "又是月光", "最后一条"},  // after the last: the nearest before
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.day.toString(Qt::ISODate).toStdString());
        control<QTabWidget>("cxPageControl1")->setCurrentIndex(0);
        jump->setDate(c.day);
        if (c.friendText)
            EXPECT_EQ(friendView->displayText(friendView->focusedRow(), 2), QString::fromUtf8(c.friendText));
        else
            EXPECT_EQ(friendView->focusedRow(), 0);
        control<QTabWidget>("cxPageControl1")->setCurrentIndex(1);
        app::GridView* groupView = grid("cxGridDBTableView4");
        jump->setDate(c.day.addDays(-1));  // a change, so that the same day jumps again
        jump->setDate(c.day);
        EXPECT_EQ(groupView->displayText(groupView->focusedRow(), 3), QString::fromUtf8(c.groupText));
    }
    // A day with many messages: the first of them.
    jump->setDate(QDate(2012, 9, 23));
    app::GridView* groupView = grid("cxGridDBTableView4");
    EXPECT_EQ(groupView->displayText(groupView->focusedRow(), 3), "训练 0");
}

TEST_F(SearchAllWindowTest, TheFirstIndexedSearchShowsTheBusyNoticeWithItsProgress)
{
    TForm7 notice(&form());
    QStringList texts;
    bool enabledDuringNotice = false;
    QTimer poll;
    poll.setInterval(0);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!app::BusyNotice::active())
            return;
        enabledDuringNotice |= form().isEnabled();
        if (texts.isEmpty() || texts.last() != notice.tipText())
            texts << notice.tipText();
    });
    poll.start();
    searchAll(QStringLiteral("月光，明"), false);  // three characters and more: the index
    EXPECT_EQ(column(grid("cxGridDBTableView6"), 2), QStringList{"月光，明天见"});
    ASSERT_FALSE(texts.isEmpty());
    EXPECT_TRUE(texts.last().startsWith(QStringLiteral("正在建立搜索索引 100%"))) << texts.join('|').toStdString();
    EXPECT_FALSE(enabledDuringNotice);
    EXPECT_TRUE(form().isEnabled());
    EXPECT_FALSE(notice.isVisible());

    texts.clear();
    searchAll(QStringLiteral("又是月光"), false);  // built already: no notice
    poll.stop();
    EXPECT_TRUE(texts.isEmpty());
    EXPECT_EQ(column(grid("cxGridDBTableView6"), 2), QStringList{"又是月光"});
}
