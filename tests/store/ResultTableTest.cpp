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
    // The table only gives the file a schema; the rows come from the recursive query, which counts
    // i from 0 to 9999, so the result holds 10000 rows.
    ASSERT_TRUE(testsupport::execSql(db, "create table t(x integer);"));
    Connection conn;
    QString error;
    ASSERT_TRUE(conn.open(db, &error)) << error.toStdString();
    Query q(conn, "UniQ1");
    // Labels repeat in threes: rows 4095, 4096 and 4097 all read "label 1365" (4096 / 3 = 1365),
    // and 8191 and 8192 both read "label 2730", so equal texts sit on both sides of those rows;
    // half is null for odd i and i * 1.5 for even i, for example 6144 at row 4096.
    q.setSql("with recursive n(i) as (select 0 union all select i + 1 from n where i < 9999) "
             "select i, 'label ' || (i / 3) as label, case when i % 2 then null else i * 1.5 end as half from n");
    ASSERT_TRUE(q.open()) << q.errorString().toStdString();
    const ResultTable& r = q.result();
    ASSERT_EQ(r.rowCount(), 10000);
    // Rows are taken at both ends and in pairs around 4096 and 8192.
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

// The UTF-8 read straight from stored bytes must equal text() written back as UTF-8, for
// every kind of cell and for byte sequences that are not UTF-8 at all: whole conversations
// are printed and exported through this read.
TEST(ResultTable, Utf8ReadEqualsTheTextRoundTrip)
{
    QTemporaryDir dir;
    const QString db = dir.filePath("QQ.db");
    ASSERT_TRUE(testsupport::execSql(
        db, "create table t(x);"
            "insert into t values (0), (-42), (-9223372036854775807 - 1), (9223372036854775807),"
            " (0.1), (1e20), (-2.5), (1.0), (null), ('plain ascii text'), ('中文 /微笑 and tab\there'),"
            " (cast(X'F09F9880' as text)), (cast(X'EFBBBF41' as text)), (cast(X'EFBFBE' as text)),"
            " (cast(X'F48FBFBF' as text)), (cast(X'410042' as text)), (X'E4B8AD'),"
            " (cast(X'C080' as text)), (cast(X'E08080' as text)), (cast(X'EDA080' as text)),"
            " (cast(X'F4908080' as text)), (cast(X'F5808080' as text)), (cast(X'80' as text)),"
            " (cast(X'41E4B8' as text)), (cast(X'E4B841' as text)), (cast(X'C1BF' as text)),"
            " (cast(X'FF' as text)), (X'C3'), (cast(X'6162636465666768E4B8AD' as text));"));
    Connection conn;
    QString error;
    ASSERT_TRUE(conn.open(db, &error)) << error.toStdString();
    Query q(conn, "UniQ1");
    q.setSql("select x from t");
    ASSERT_TRUE(q.open()) << q.errorString().toStdString();
    const ResultTable& r = q.result();
    ASSERT_EQ(r.rowCount(), 29);
    // One scratch buffer serves every utf8 call in both reads; each result is turned into a
    // std::string at once, before the next call can reuse the buffer.
    std::string scratch;
    // The text() round trip of each row is kept so that the streamed pass below can be checked
    // against it by row number.
    std::vector<std::string> expected;
    for (int row = 0; row < r.rowCount(); ++row) {
        expected.push_back(r.text(row, 0).toStdString());
        EXPECT_EQ(std::string(r.utf8(row, 0, scratch)), expected.back()) << "row " << row;
    }
    int row = 0;
    QStringList names;
    // forEachRow gives the column names to the first callback and each row as a StepRow to the
    // second; the counter assumes rows arrive in the same order as in result().
    ASSERT_TRUE(q.forEachRow([&](const QStringList& columns) { names = columns; },
                             [&](const StepRow& cell) {
                                 EXPECT_EQ(std::string(cell.utf8(0, scratch)), expected[std::size_t(row)])
                                     << "row " << row;
                                 ++row;
                             }));
    EXPECT_EQ(names, QStringList{"x"});
    // Twenty-nine calls show that every row was streamed, not only that the rows seen matched.
    EXPECT_EQ(row, 29);
}
