/*
 * Tests the query layer over SQLite files. A Query is bound to a Connection, given SQL and bound
 * values by setSql, run by open, and leaves every row in a ResultTable that is read by row and
 * column. A failed open leaves an empty result and the engine's message. Closing the Connection
 * empties the Query and emits its changed signal. The Connection must read a read-only copy
 * without writing anything beside it. sqlIntegerLiteral turns text into an integer literal or
 * refuses it.
 */
#include "store/Database.h"
#include "store/SqlValues.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace store;

namespace {
// Four rows of one friend: two equal texts, a NULL, and a blob whose msgId is the real 4.5, so
// every stored type is read back.
QString makeDb(const QTemporaryDir& dir)
{
    const QString db = dir.filePath("QQ.db");
    EXPECT_TRUE(testsupport::execSql(
        db, "create table tb_message(uin int, time int, type int, flag int, content text, msgId int);"
            "insert into tb_message values(10001, 1370000000, 0, 0, '你好', 1);"
            "insert into tb_message values(10001, 1370000060, 0, 1, '你好', 2);"
            "insert into tb_message values(10001, 1370000120, 1, 1, NULL, 3);"
            "insert into tb_message values(10001, 1370000180, 0, 0, x'00ff', 4.5);"));
    return db;
}
}  // namespace

TEST(Query, KeepsTheWholeResultWithTypesAndNames)
{
    QTemporaryDir dir;
    Connection conn;
    QString error;
    ASSERT_TRUE(conn.open(makeDb(dir), &error)) << error.toStdString();
    Query q(conn, "UniQ1");
    q.setSql("select content as mes0, * from tb_message where uin=? order by time", {10001});
    ASSERT_TRUE(q.open()) << q.errorString().toStdString();
    const ResultTable& r = q.result();
    ASSERT_EQ(r.rowCount(), 4);
    // Column lookup ignores case. msgId is index 6: mes0 at 0, then the six table columns.
    EXPECT_EQ(r.columnIndex("MSGID"), 6);
    EXPECT_EQ(r.text(0, 0), QString::fromUtf8("你好"));
    EXPECT_EQ(r.text(1, 0), QString::fromUtf8("你好"));  // shared copy of an equal neighbour
    // A NULL cell reports isNull, and text() gives a null QString.
    EXPECT_TRUE(r.isNull(2, 0));
    EXPECT_EQ(r.text(2, 0), QString());
    EXPECT_EQ(r.value(3, 0).toByteArray(), QByteArray("\x00\xff", 2));
    EXPECT_EQ(r.value(0, r.columnIndex("time")).toLongLong(), 1370000000);
    EXPECT_DOUBLE_EQ(r.value(3, 6).toDouble(), 4.5);
    // Row 9 is past the end and yields an invalid QVariant.
    EXPECT_FALSE(r.value(9, 0).isValid());
}

TEST(Query, AQuoteInABoundValueCannotChangeTheStatement)
{
    QTemporaryDir dir;
    Connection conn;
    QString error;
    ASSERT_TRUE(conn.open(makeDb(dir), &error));
    Query q(conn, "UniQ1");
    // The value is bound, so its quote is matched as text inside content, and no row holds that
    // text.
    q.setSql("select * from tb_message where content like '%' || ? || '%'", {QString("' or 1=1 --")});
    ASSERT_TRUE(q.open());
    EXPECT_EQ(q.rowCount(), 0);
}

TEST(Query, ErrorsLeaveAnEmptyResultAndClosingTheConnectionEmptiesQueries)
{
    QTemporaryDir dir;
    Connection conn;
    QString error;
    ASSERT_TRUE(conn.open(makeDb(dir), &error));
    Query q(conn, "UniQ5");
    // The table tb_TroopMsg_123 does not exist.
    q.setSql("select * from tb_TroopMsg_123");
    EXPECT_FALSE(q.open());
    EXPECT_TRUE(q.errorString().contains("no such table"));
    EXPECT_EQ(q.rowCount(), 0);

    q.setSql("select * from tb_message");
    ASSERT_TRUE(q.open());
    int changes = 0;
    // Connected after the successful open, so only the close is counted.
    QObject::connect(&q, &Query::changed, [&] { ++changes; });
    conn.close();
    EXPECT_EQ(q.rowCount(), 0);
    // The close emits changed once for this query, and open fails afterwards.
    EXPECT_EQ(changes, 1);
    EXPECT_FALSE(q.open());
}

TEST(Connection, OpensACopyWithoutItsJournalAndWritesNothingBesideIt)
{
    QTemporaryDir dir;
    const QString source = dir.filePath("src/QQ.db");
    // A database in WAL mode whose companion files are not copied along.
    ASSERT_TRUE(testsupport::execSql(source, "pragma journal_mode=wal; create table t(a); insert into t values(1);"));
    QDir().mkpath(dir.filePath("copy"));
    const QString copy = dir.filePath("copy/QQ.db");
    ASSERT_TRUE(QFile::copy(source, copy));
    // Read-only, with a digest of the folder taken, so any write or any new file beside the copy
    // would show in the checks below.
    QFile::setPermissions(copy, QFileDevice::ReadOwner);
    const QByteArray before = testsupport::treeDigest(dir.filePath("copy"));

    Connection conn;
    QString error;
    ASSERT_TRUE(conn.open(copy, &error)) << error.toStdString();
    Query q(conn, "q");
    q.setSql("select count(*) from t");
    ASSERT_TRUE(q.open()) << q.errorString().toStdString();
    conn.close();
    EXPECT_EQ(QDir(dir.filePath("copy")).entryList(QDir::Files), QStringList{"QQ.db"});
    EXPECT_EQ(testsupport::treeDigest(dir.filePath("copy")), before);
}

// QQ numbers and group codes reach SQL text only as checked 64-bit decimal integers.
TEST(SqlValues, IntegerLiteralsAreCheckedDecimalNumbersWithinSixtyFourBits)
{
    struct Case {
        const char* value;
        const char* literal;  // nullptr: refused
    };
    // Leading zeros are dropped, so 007 gives 7. The range is that of a signed 64-bit integer, so
    // 9223372036854775808 is refused. Blanks, letters, a lone minus and full-width digits are
    // refused too.
    const Case cases[] = {
        {"10001", "10001"},
        {"-42", "-42"},
        {"007", "7"},
        {"999999999999999999", "999999999999999999"},
        {"9223372036854775808", nullptr},  // one past the 64-bit maximum
        {"99999999999999999999", nullptr},
        {"-9223372036854775809", nullptr},
        {"", nullptr},
        {"-", nullptr},
        {"1a", nullptr},
        {" 1", nullptr},
        {"1 or 1=1", nullptr},
        {"１２", nullptr},  // full-width digits
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        QString literal;
        const bool ok = sqlIntegerLiteral(QString::fromUtf8(c.value), &literal);
        EXPECT_EQ(ok, c.literal != nullptr);
        // The literal is compared only when the value was accepted.
        if (ok && c.literal) {
            EXPECT_EQ(literal, QString::fromLatin1(c.literal));
        }
    }
}
