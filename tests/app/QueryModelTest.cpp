// The model over a named query: items found by name (with fallbacks), nulls shown empty,
// and the rows following every open and close of the query.
#include "app/GridView.h"
#include "app/QueryModel.h"
#include "store/Database.h"
#include "store/MessageQueries.h"
#include "support/TestSupport.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {
class QueryModelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const QString db = dir.filePath("t.db");
        ASSERT_TRUE(testsupport::execSql(db, "create table t(GroupName0 text, groupcode integer, note text);"
                                             "insert into t values('甲', 1, null);"
                                             "insert into t values('乙', 2, 'x')"));
        QString error;
        ASSERT_TRUE(connection.open(db, &error)) << error.toStdString();
    }
    QString cell(const app::QueryModel& model, int row, int item)
    {
        const QVariant v = model.data(model.index(row, item));
        return v.isValid() ? v.toString() : QStringLiteral("<none>");
    }
    QTemporaryDir dir;
    store::Connection connection;
    store::Query query{connection, QStringLiteral("q")};
};
}  // namespace

TEST_F(QueryModelTest, ItemsAreFoundByNameWithFallbacks)
{
    app::QueryModel model(query, {{"groupname0"}, {"GroupCode0", "groupcode"}, {"note"}, {"missing"}});
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_EQ(model.columnCount(), 4);
    query.setSql("select * from t");
    ASSERT_TRUE(query.open());
    ASSERT_EQ(model.rowCount(), 2);
    EXPECT_EQ(cell(model, 0, 0), "甲");
    EXPECT_EQ(cell(model, 1, 1), "2");
    EXPECT_EQ(cell(model, 0, 2), "<none>");
    EXPECT_EQ(cell(model, 1, 2), "x");
    EXPECT_EQ(cell(model, 0, 3), "<none>");
    // A result that names the first candidate uses it.
    query.setSql("select 7 as GroupCode0, * from t");
    ASSERT_TRUE(query.open());
    EXPECT_EQ(cell(model, 0, 1), "7");
}

TEST_F(QueryModelTest, RowsFollowEveryOpenAndCloseAndTheGridFocusesTheFirst)
{
    app::QueryModel model(query, app::itemFieldsOf(core::groupListColumns()));
    app::GridView view;
    view.setup(core::groupListColumns(), app::GridView::Look::List, "当前无群数据");
    view.attachModel(&model);

    query.setSql("select * from t");
    ASSERT_TRUE(query.open());
    EXPECT_EQ(view.rowCount(), 2);
    EXPECT_EQ(view.focusedRow(), 0);
    view.focusRow(1);

    query.setSql("select * from t where groupcode=2");
    ASSERT_TRUE(query.open());
    EXPECT_EQ(view.displayText(0, 0), "乙");
    EXPECT_EQ(view.focusedRow(), 0);

    query.setSql("select * from no_such_table");
    EXPECT_FALSE(query.open());
    EXPECT_EQ(view.rowCount(), 0);
    EXPECT_EQ(view.focusedRow(), -1);

    // Closing the connection empties every query on it, and so the grid.
    query.setSql("select * from t");
    ASSERT_TRUE(query.open());
    EXPECT_EQ(view.rowCount(), 2);
    connection.close();
    EXPECT_EQ(view.rowCount(), 0);
}

namespace {
// A friend conversation of 400 messages whose kind labels and directions make merged runs,
// one of them (rows 120 to 140, all "文字" from "我") across the first page boundary.
QString longConversationSql()
{
    QString sql = QStringLiteral(
        "create table tb_message(uin integer, time integer, type integer, flag integer, content text, msgId integer);"
        "begin;");
    for (int i = 0; i < 400; ++i) {
        const bool run = i >= 120 && i <= 140;
        sql += QStringLiteral("insert into tb_message values(10001,%1,%2,%3,'第%4条',%4);")
                   .arg(1370000000 + i * 97)
                   .arg(run ? 0 : (i % 3 == 0 ? 1 : 0))
                   .arg(run ? 0 : (i / 2) % 2)
                   .arg(i);
    }
    return sql + QStringLiteral("commit;");
}
}  // namespace

// The friend message view over a paged query paints exactly what it paints over the whole
// result: at the top, across the page boundary inside a merged run, in the middle and at
// the end, after jumps that skip every page between.
TEST_F(QueryModelTest, APagedConversationPaintsAsTheWholeOneWhereverItIsScrolled)
{
    const QString db = dir.filePath("long.db");
    ASSERT_TRUE(testsupport::execSql(db, longConversationSql()));
    QString error;
    ASSERT_TRUE(connection.open(db, &error)) << error.toStdString();
    const store::AccountState account;
    store::Query paged(connection, QStringLiteral("paged"));
    paged.setSql(store::friendMessageSql(account, QStringLiteral("10001")));
    ASSERT_TRUE(paged.openPaged(store::friendMessageSql(account, QStringLiteral("10001"), true), "time"))
        << paged.errorString().toStdString();
    query.setSql(store::friendMessageSql(account, QStringLiteral("10001")));
    ASSERT_TRUE(query.open());

    const core::ColumnTable columns = core::friendMessageColumns();
    app::QueryModel pagedRows(paged, app::itemFieldsOf(columns)), wholeRows(query, app::itemFieldsOf(columns));
    app::GridView pagedView, wholeView;
    for (app::GridView* view : {&pagedView, &wholeView}) {
        view->setup(columns, app::GridView::Look::Messages, "当前无聊天数据");
        view->resize(760, 300);
        view->attachModel(view == &pagedView ? static_cast<QAbstractItemModel*>(&pagedRows) : &wholeRows);
        view->show();
    }
    ASSERT_EQ(pagedView.rowCount(), 400);
    for (const int top : {0, 399, 200, 124, 130, 0}) {
        SCOPED_TRACE(top);
        for (app::GridView* view : {&pagedView, &wholeView}) {
            view->scrollTo(view->model()->index(top, 0), QAbstractItemView::PositionAtTop);
            view->clearSelection();
        }
        ASSERT_EQ(pagedView.rowAt(0), wholeView.rowAt(0));
        EXPECT_EQ(pagedView.displayText(top, 5), QStringLiteral("第%1条").arg(top));
        EXPECT_TRUE(pagedView.viewport()->grab().toImage() == wholeView.viewport()->grab().toImage());
    }
    EXPECT_LE(paged.pages().keptPages(), store::PagedRows::kKeptPages);
}
