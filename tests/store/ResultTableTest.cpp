// A result larger than one storage block keeps every row, also where equal neighbours
// share their text across a block boundary.
#include "store/Database.h"
#include "support/TestSupport.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace store;

TEST(ResultTable, RowsAcrossBlockBoundariesKeepTheirValues)
{
    QTemporaryDir dir;
    const QString db = dir.filePath("QQ.db");
    ASSERT_TRUE(testsupport::execSql(db, "create table t(x integer);"));
    Connection conn;
    QString error;
    ASSERT_TRUE(conn.open(db, &error)) << error.toStdString();
    Query q(conn, "UniQ1");
    q.setSql("with recursive n(i) as (select 0 union all select i + 1 from n where i < 9999) "
             "select i, 'label ' || (i / 3) as label, case when i % 2 then null else i * 1.5 end as half from n");
    ASSERT_TRUE(q.open()) << q.errorString().toStdString();
    const ResultTable& r = q.result();
    ASSERT_EQ(r.rowCount(), 10000);
    for (int row : {0, 1, 4094, 4095, 4096, 4097, 8191, 8192, 9998, 9999}) {
        SCOPED_TRACE(row);
        EXPECT_EQ(r.value(row, 0).toLongLong(), row);
        EXPECT_EQ(r.text(row, 1), QString("label %1").arg(row / 3));
        EXPECT_EQ(r.isNull(row, 2), row % 2 == 1);
        if (row % 2 == 0) {
            EXPECT_DOUBLE_EQ(r.value(row, 2).toDouble(), row * 1.5);
        }
    }
}
