// Grids laid out by a column table: captions, hidden items, widths, read-only rows, the
// empty text, and models attached later.
#include "app/GridView.h"

#include <QHeaderView>
#include <QImage>
#include <QStandardItemModel>
#include <gtest/gtest.h>

using app::GridView;

namespace {
// Reads each column's horizontal header text through the view's own model, so hidden columns are
// included and the list always has one entry per column.
QStringList captions(const GridView& view)
{
    QStringList list;
    for (int i = 0; i < view.model()->columnCount(); ++i)
        list << view.model()->headerData(i, Qt::Horizontal).toString();
    return list;
}

// Collects the indices of the columns that are not hidden, in ascending order, so a check compares
// against a plain index list such as {0, 1, 2, 3}.
std::vector<int> shownItems(const GridView& view)
{
    std::vector<int> shown;
    for (int i = 0; i < view.model()->columnCount(); ++i)
        if (!view.isColumnHidden(i))
            shown.push_back(i);
    return shown;
}

// Rows in the friend message view's item order: type0, flag0, mes0, time0, msgId, content, type.
QStandardItemModel* friendRows(QObject* parent)
{
    // Seven columns are created up front so each appended seven-item row fits the friend message
    // table exactly.
    auto* model = new QStandardItemModel(0, 7, parent);
    const QList<QStringList> rows{
        {"文字", "我", "你好", "2013-06-08 10:00", "1", "你好", "0"},
        {"图片", "对方", "@双击打开图片", "2013-06-08 10:01", "2", "<img>", "1"},
    };
    for (const QStringList& r : rows) {
        QList<QStandardItem*> items;
        for (const QString& v : r)
            items << new QStandardItem(v);
        // appendRow takes ownership of the items, and the model itself belongs to `parent`, so
        // nothing here needs freeing.
        model->appendRow(items);
    }
    return model;
}
}  // namespace

TEST(GridView, FriendMessageViewFollowsItsColumnTable)
{
    GridView view;
    view.resize(800, 300);
    view.setup(core::friendMessageColumns(), GridView::Look::Messages, "当前无聊天数据");
    view.show();
    // The last three captions are empty because those columns are hidden. Column 1 also has an
    // empty caption but is still shown.
    EXPECT_EQ(captions(view), (QStringList{"类型", "", "内容", "发送时间", "", "", ""}));
    EXPECT_EQ(shownItems(view), (std::vector<int>{0, 1, 2, 3}));
    // No model is attached yet, yet the view already has its columns: the column table alone sets
    // them up.
    EXPECT_EQ(view.rowCount(), 0);
    EXPECT_EQ(view.verticalHeader()->defaultSectionSize(), 28);
    EXPECT_EQ(view.horizontalHeader()->height(), 25);

    // Widths keep the design proportions (54 : 52 : 476 : 113) and fill the view exactly.
    const int available = view.viewport()->width();
    int sum = 0;
    for (int i : shownItems(view))
        sum += view.columnWidth(i);
    // The shown widths must add up to the viewport width exactly, so any remainder from the
    // proportional split has to go to some column.
    EXPECT_EQ(sum, available);
    // The 0.3 tolerance allows for integer rounding. With column 0 at 54 px, a band of ±0.3 on the
    // ratio allows column 2 to be about ±16 px away from 476.
    EXPECT_NEAR(double(view.columnWidth(2)) / view.columnWidth(0), 476.0 / 54.0, 0.3);
}

TEST(GridView, GroupMessageViewAndListsFollowTheirTables)
{
    GridView messages, groups, friends;
    messages.setup(core::groupMessageColumns(), GridView::Look::Messages, "当前无聊天数据");
    groups.setup(core::groupListColumns(), GridView::Look::List, "当前无群数据");
    friends.setup(core::friendListColumns(), GridView::Look::List, "当前好友数据");
    EXPECT_EQ(captions(messages), (QStringList{"类型", "QQ", "昵称", "内容", "发送时间", ""}));
    EXPECT_EQ(shownItems(messages), (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_EQ(captions(groups), (QStringList{"群名", "最后聊天", ""}));
    EXPECT_EQ(shownItems(groups), (std::vector<int>{0, 1}));
    EXPECT_EQ(captions(friends), (QStringList{"好友名", "最后聊天", ""}));
    EXPECT_EQ(shownItems(friends), (std::vector<int>{0, 1}));
    // The List look alternates row colours and the Messages look does not, so the look argument
    // affects more than the column table.
    EXPECT_TRUE(groups.alternatingRowColors());
    EXPECT_FALSE(messages.alternatingRowColors());
}

TEST(GridView, AttachedRowsKeepHiddenItemsAndStayReadOnly)
{
    GridView view;
    view.resize(700, 300);
    view.setup(core::friendMessageColumns(), GridView::Look::Messages, "当前无聊天数据");
    QStandardItemModel* rows = friendRows(&view);
    // The attached model becomes the source, while view.model() stays a separate model that the
    // checks below query.
    view.attachModel(rows);
    EXPECT_EQ(view.sourceModel(), rows);
    EXPECT_EQ(view.rowCount(), 2);
    EXPECT_EQ(view.displayText(1, 2), "@双击打开图片");
    // Column 4 is hidden, but displayText still reads it, so hidden columns carry data such as the
    // message id.
    EXPECT_EQ(view.displayText(1, 4), "2") << "hidden items are still readable by index";
    // Asking for a row past the end gives an empty string rather than failing.
    EXPECT_EQ(view.displayText(5, 0), "");
    EXPECT_EQ(shownItems(view), (std::vector<int>{0, 1, 2, 3}));
    // QStandardItem is editable by default, so the missing ItemIsEditable flag shows that the
    // view's model changes the flags. The same layer also supplies the centred alignment and the
    // bold font checked next.
    EXPECT_FALSE(view.model()->flags(view.model()->index(0, 2)) & Qt::ItemIsEditable);
    EXPECT_EQ(view.model()->index(0, 0).data(Qt::TextAlignmentRole).toInt(), int(Qt::AlignCenter));
    EXPECT_TRUE(view.model()->index(0, 1).data(Qt::FontRole).value<QFont>().bold());

    // A model that resets (a new query result) keeps the layout.
    rows->clear();
    rows->setColumnCount(7);
    EXPECT_EQ(view.rowCount(), 0);
    EXPECT_EQ(shownItems(view), (std::vector<int>{0, 1, 2, 3}));

    // Detaching with nullptr still leaves seven columns, so the column table stays in place with
    // no source.
    view.attachModel(nullptr);
    EXPECT_EQ(view.sourceModel(), nullptr);
    EXPECT_EQ(view.model()->columnCount(), 7);
}

TEST(GridView, ItemsCanBeHiddenAndShownAtRunTime)
{
    GridView groups;
    groups.resize(249, 300);
    groups.setup(core::groupListColumns(), GridView::Look::List, "当前无群数据");
    // Hiding column 1 hands its width to column 0, which then fills the whole viewport.
    groups.setItemShown(1, false);  // generation 2 has no last-chat column
    EXPECT_EQ(shownItems(groups), (std::vector<int>{0}));
    EXPECT_EQ(groups.columnWidth(0), groups.viewport()->width());
    groups.setItemShown(1, true);
    EXPECT_EQ(shownItems(groups), (std::vector<int>{0, 1}));
}

TEST(GridView, EmptyTextIsDrawnOnlyWithoutRows)
{
    // Each call builds a fresh view, so two images differ only in the empty text and in whether
    // rows are attached.
    auto render = [](const QString& emptyText, bool withRows) {
        GridView view;
        view.resize(400, 200);
        view.setup(core::friendMessageColumns(), GridView::Look::Messages, emptyText);
        if (withRows)
            view.attachModel(friendRows(&view));
        return view.grab().toImage();
    };
    EXPECT_NE(render("当前无聊天数据", false), render("", false));
    // With rows present, the empty text is not drawn, so two views that differ only in that text
    // render the same.
    EXPECT_EQ(render("当前无聊天数据", true), render("", true));
}
