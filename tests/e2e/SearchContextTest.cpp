// The search button and the context command on a conversation long enough to scroll.
#include "BrowseWindow.h"

#include "fixtures/Content.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

using namespace browsetest;

namespace {
// The five listed messages take kLate to kLate + 40, so in time order they follow the 300
// generated ones and fill rows 300 to 304 of the whole conversation.
constexpr qint64 kLate = 1500000000;  // after all generated messages

// One friend: 300 generated messages, then the messages the search is about.
fixtures::DataFolder searchData()
{
    using namespace fixtures;
    // The single friend yields 300 generated messages plus the five below, the 305 rows that SetUp
    // checks.
    Friend f;
    f.uin = QStringLiteral("70001");
    f.name = QStringLiteral("搜索对象");
    f.generated.count = 300;
    // The picture and voice messages also carry the word, but the keyword cases expect only the
    // three Text messages, so these two test that other kinds are left out of a keyword search.
    f.messages = {message(kLate, kind::Text, flag::Sent, QStringLiteral("needle one")),
                  message(kLate + 10, kind::Picture, flag::Received, imgContent(QStringLiteral("needle"))),
                  message(kLate + 20, kind::Voice, flag::Received, QStringLiteral("needle+3")),
                  message(kLate + 30, kind::Text, flag::Received, QStringLiteral("it's a needle two")),
                  message(kLate + 40, kind::Text, flag::Sent, QStringLiteral("needle three"))};
    // The one account that SetUp opens with read("60001"); the friend list is written in the XML
    // plist form.
    Account a;
    a.uin = QStringLiteral("60001");
    a.friendListForm = FriendListForm::XmlPlist;
    a.friends = {f};
    DataFolder data;
    data.accounts = {a};
    return data;
}
}  // namespace

class SearchTest : public BrowseWindowTest {
protected:
    // Each test starts on the account's only conversation already loaded; the row check fails
    // early if the data folder did not come out as 300 + 5 messages.
    void SetUp() override
    {
        BrowseWindowTest::SetUp();
        openOn(searchData());
        read("60001");
        ASSERT_EQ(grid("cxGridDBTableView1")->rowCount(), 305);
    }
    // The click comes last because the search reads the keyword box and the order box when the
    // button is pressed.
    void search(const QString& keyword, bool newestFirst)
    {
        control<QLineEdit>("Edit1")->setText(keyword);
        control<QCheckBox>("CheckBox1")->setChecked(newestFirst);
        control<QPushButton>("BitBtn6")->click();
    }
    // Column 2 of the message grid holds the message text the cases compare against.
    QStringList shown() { return column(grid("cxGridDBTableView1"), 2); }
};

TEST_F(SearchTest, KeywordFindsTextMessagesOnlyInTheChosenOrder)
{
    struct Case {
        const char* keyword;
        bool newestFirst;
        QStringList expected;
    } cases[] = {
        {"needle", false, {"needle one", "it's a needle two", "needle three"}},
        {"needle", true, {"needle three", "it's a needle two", "needle one"}},
        {"it's", false, {"it's a needle two"}},
        {" two", false, {"it's a needle two"}},   // searched with its blank, untrimmed
        {"ne_dle th%", false, {"needle three"}},  // LIKE wildcards keep their meaning
        {"nothing here", false, {}},
    };
    // The cases share one window, and each search replaces the grid's rows, so a case does not
    // depend on the one before it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keyword);
        search(QString::fromUtf8(c.keyword), c.newestFirst);
        EXPECT_EQ(shown(), c.expected);
        // The count label follows the hits, e.g. "共 3 条" for "needle" and "共 0 条" for "nothing
        // here".
        EXPECT_EQ(labelText("Label1"), QStringLiteral("共 %1 条").arg(c.expected.size()));
    }
    // No case, not even the one without hits, raised a message box.
    EXPECT_TRUE(shownBoxes().isEmpty());
}

TEST_F(SearchTest, BlanksOnlyListsTheWholeConversationInTheChosenOrder)
{
    // A keyword of only blanks lists everything; with newest first, the message at kLate + 40
    // comes first.
    search("   ", true);
    const QStringList all = shown();
    ASSERT_EQ(all.size(), 305);
    EXPECT_EQ(all.first(), "needle three");
    EXPECT_EQ(labelText("Label1"), "共 305 条");
    // Every kind is listed, and the context command is not allowed outside a keyword search.
    EXPECT_TRUE(all.contains("@双击打开图片"));
    control<QAction>("N1")->trigger();
    EXPECT_EQ(shownBoxes(), QStringList{"警告|当前没有记录或者已经在上下文中"});
}

TEST_F(SearchTest, ContextFocusesTheHitInTheWholeConversationOnce)
{
    // The oldest-first hits are "needle one", "it's a needle two" and "needle three", so row 1 is
    // the second one.
    search("needle", false);
    app::GridView* view = grid("cxGridDBTableView1");
    view->focusRow(1);  // "it's a needle two"
    control<QAction>("N1")->trigger();
    EXPECT_TRUE(shownBoxes().isEmpty());
    ASSERT_EQ(view->rowCount(), 305);
    EXPECT_EQ(labelText("Label1"), "共 305 条");
    const int focused = view->focusedRow();
    // In the whole conversation, rows 0 to 299 are generated, "needle one" is row 300, the picture
    // row 301, the voice row 302, and "it's a needle two" row 303.
    EXPECT_EQ(focused, 303);
    EXPECT_EQ(view->displayText(focused, 2), "it's a needle two");
    // Brought into view, with the messages around it.
    const QRect cell = view->visualRect(view->model()->index(focused, 2));
    EXPECT_TRUE(view->viewport()->rect().contains(cell.center()));

    // A second context command while the whole conversation is shown warns, and the focus stays on
    // the same row.
    control<QAction>("N1")->trigger();
    EXPECT_EQ(shownBoxes(), QStringList{"警告|当前没有记录或者已经在上下文中"});
    EXPECT_EQ(view->focusedRow(), focused);
}

TEST_F(SearchTest, ContextAfterASearchWithoutHitsWarns)
{
    // With an empty hit list there is no row to take into context, so the command warns.
    search("nothing here", false);
    control<QAction>("N1")->trigger();
    EXPECT_EQ(shownBoxes(), QStringList{"警告|当前没有记录或者已经在上下文中"});
}
