// The model over a named query: items found by name (with fallbacks), nulls shown empty,
// and the rows following every open and close of the query.
#include "app/GridView.h"
#include "app/QueryModel.h"
#include "store/Database.h"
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
