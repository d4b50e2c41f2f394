/*
 * Builds a SQLite file named grid.db in a folder and opens it through store::Connection and
 * store::Query, so tests get a real ResultTable to export. The table has seven columns: the four
 * shown ones, then msgId, content and type. Rows come either from a list of MessageRow values,
 * bound one by one inside a single transaction, or from a count, in which case one SQL statement
 * produces the same texts that generatedCell returns. Both constructors delete any earlier grid.db
 * first. m_ok and m_error record whether both writing and opening succeeded.
 */
#include "ExportTestData.h"

#include <QDir>

#include <sqlite3.h>

namespace exporttest {
namespace {

// The first four columns have no declared type, so each cell keeps the type bindValue gave it. The
// count constructor reuses this text, so both tables have the same shape.
const char kCreate[] = "create table grid(type0, flag0, mes0, time0, msgId integer, content text, type integer)";

// Invalid or null variants become NULL, Int and LongLong become 64-bit integers, and Double stays
// a double. Any other variant is turned into its string form and stored as UTF-8 text.
bool bindValue(sqlite3_stmt* st, int index, const QVariant& v)
{
    if (!v.isValid() || v.isNull())
        return sqlite3_bind_null(st, index) == SQLITE_OK;
    if (v.typeId() == QMetaType::LongLong || v.typeId() == QMetaType::Int)
        return sqlite3_bind_int64(st, index, v.toLongLong()) == SQLITE_OK;
    if (v.typeId() == QMetaType::Double)
        return sqlite3_bind_double(st, index, v.toDouble()) == SQLITE_OK;
    const QByteArray utf8 = v.toString().toUtf8();
    // SQLITE_TRANSIENT makes SQLite copy the text, because utf8 is destroyed when this function
    // returns.
    return sqlite3_bind_text(st, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT) == SQLITE_OK;
}

// Each step runs only if the previous ones succeeded. The statement is finalized and the database
// closed on every path. The commit is attempted only if every row was written, and on failure the
// message is read while the handle is still open.
bool writeRows(const QString& file, const std::vector<MessageRow>& rows, QString* error)
{
    sqlite3* db = nullptr;
    bool ok = sqlite3_open(QFile::encodeName(file).constData(), &db) == SQLITE_OK
              && sqlite3_exec(db, kCreate, nullptr, nullptr, nullptr) == SQLITE_OK
              && sqlite3_exec(db, "begin", nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_stmt* st = nullptr;
    ok = ok && sqlite3_prepare_v2(db, "insert into grid values(?,?,?,?,?,?,?)", -1, &st, nullptr) == SQLITE_OK;
    // ok is part of the loop condition, so the loop stops at the first row that fails to bind or
    // step.
    for (size_t i = 0; ok && i < rows.size(); ++i) {
        const MessageRow& r = rows[i];
        ok = bindValue(st, 1, r.type0) && bindValue(st, 2, r.flag0) && bindValue(st, 3, r.mes0)
             && bindValue(st, 4, r.time0) && bindValue(st, 5, r.msgId) && bindValue(st, 6, r.content)
             && bindValue(st, 7, r.type) && sqlite3_step(st) == SQLITE_DONE && sqlite3_reset(st) == SQLITE_OK;
    }
    sqlite3_finalize(st);
    ok = ok && sqlite3_exec(db, "commit", nullptr, nullptr, nullptr) == SQLITE_OK;
    if (!ok && error)
        *error = QString::fromUtf8(sqlite3_errmsg(db));
    sqlite3_close(db);
    return ok;
}

}  // namespace

// The texts must match the SQL in the count constructor. For row 61, column 0 is "图片" (61%3 is 1),
// column 1 is "对方", and column 3 is "2013-06-06 12:01" (day 1+61%28=6, minute 61%60=1).
QString generatedCell(int row, int column)
{
    switch (column) {
    case 0:
        return row % 3 == 0 ? QStringLiteral("文字") : row % 3 == 1 ? QStringLiteral("图片") : QStringLiteral("语音");
    case 1:
        return row % 2 == 0 ? QStringLiteral("我") : QStringLiteral("对方");
    case 2:
        return QStringLiteral("消息 %1 号，\"引号\"").arg(row);
    default:
        return QStringLiteral("2013-06-%1 12:%2")
            .arg(1 + row % 28, 2, 10, QLatin1Char('0'))
            .arg(row % 60, 2, 10, QLatin1Char('0'));
    }
}

MessageTable::MessageTable(const QString& folder, const std::vector<MessageRow>& rows)
    : m_file(QDir(folder).filePath(QStringLiteral("grid.db")))
{
    // Without this, "create table grid" would fail on a file left by an earlier table in the same
    // folder.
    QFile::remove(m_file);
    // Because of the &&, the query is opened only when the rows were written.
    m_ok = writeRows(m_file, rows, &m_error) && openResult();
}

// The recursive n starts at 0 and stops before count, so count 3000 gives rows with i from 0 to
// 2999. Each row gets msgId i, content 'c' followed by i, and type 0.
MessageTable::MessageTable(const QString& folder, int count) : m_file(QDir(folder).filePath(QStringLiteral("grid.db")))
{
    QFile::remove(m_file);
    // The same texts as generatedCell, made by SQLite so a big table is quick to build.
    const QString sql = QStringLiteral("pragma synchronous=off;") + QString::fromLatin1(kCreate)
                        + QStringLiteral(";"
                                         "with recursive n(i) as (select 0 union all select i+1 from n where i+1<")
                        + QString::number(count)
                        + QStringLiteral(") "
                                         "insert into grid select "
                                         "case i%3 when 0 then '文字' when 1 then '图片' else '语音' end,"
                                         "case i%2 when 0 then '我' else '对方' end,"
                                         "'消息 '||i||' 号，\"引号\"',"
                                         "printf('2013-06-%02d 12:%02d', 1+i%28, i%60),"
                                         "i, 'c'||i, 0 from n");
    sqlite3* db = nullptr;
    char* msg = nullptr;
    // Every statement in sql runs in this one exec call.
    m_ok = sqlite3_open(QFile::encodeName(m_file).constData(), &db) == SQLITE_OK
           && sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &msg) == SQLITE_OK;
    if (!m_ok)
        m_error = QString::fromUtf8(msg ? msg : sqlite3_errmsg(db));
    sqlite3_free(msg);
    sqlite3_close(db);
    m_ok = m_ok && openResult();
}

MessageTable::~MessageTable()
{
    // The query was built on *m_connection, so it is released before the connection.
    m_query.reset();
    m_connection.reset();
}

bool MessageTable::openResult()
{
    m_connection = std::make_unique<store::Connection>();
    if (!m_connection->open(m_file, &m_error))
        return false;
    // The query is built on the connection just opened.
    m_query = std::make_unique<store::Query>(*m_connection, QStringLiteral("UniQ1"));
    // Ordering by rowid returns the rows in the order they were inserted.
    m_query->setSql(QStringLiteral("select * from grid order by rowid"));
    if (!m_query->open()) {
        m_error = m_query->errorString();
        return false;
    }
    return true;
}

// m_query is set only when the connection opened, so callers check ok() first, as the tests do.
const store::ResultTable& MessageTable::result() const { return m_query->result(); }

}  // namespace exporttest
