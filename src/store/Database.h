#pragma once
// The account database: one read-only SQLite connection and named queries that hold their
// SQL text and their whole result, or for a view of a large conversation, the result read
// by the page (PagedRows). Closing the connection closes (empties) every query on it.
#include "store/PagedRows.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace store {

class Query;

// A whole query result kept in memory, column by column, compact enough for a
// conversation of a million messages.
class ResultTable {
public:
    int rowCount() const { return m_rows; }
    int columnCount() const { return int(m_columns.size()); }
    const QStringList& columnNames() const { return m_names; }
    // Index of the first column with that name, matched without regard to case; -1 if none.
    int columnIndex(const QString& name) const;

    bool isNull(int row, int column) const;
    QVariant value(int row, int column) const;  // qint64, double, QString, QByteArray or null
    QString text(int row, int column) const;    // the value as text ("" for null)
    // text() in UTF-8, read straight from the stored bytes when they already are exactly
    // that; `scratch` holds the converted text otherwise. Valid until the next call with it.
    std::string_view utf8(int row, int column, std::string& scratch) const;

    void clear();

private:
    friend class Query;
    enum Kind : std::uint8_t { Null, Integer, Real, Text, Blob };
    // Cells are kept in fixed blocks, so a growing column never moves what it holds.
    static constexpr int kBlockShift = 12;
    static constexpr int kBlockRows = 1 << kBlockShift;
    struct Block {
        std::int64_t data[kBlockRows];  // integer, double bits, or text handle
        std::uint8_t kind[kBlockRows];
    };
    struct Column {
        std::vector<std::unique_ptr<Block>> blocks;
    };
    std::uint8_t kindAt(int row, int column) const
    {
        return m_columns[std::size_t(column)].blocks[std::size_t(row >> kBlockShift)]->kind[row & (kBlockRows - 1)];
    }
    std::int64_t dataAt(int row, int column) const
    {
        return m_columns[std::size_t(column)].blocks[std::size_t(row >> kBlockShift)]->data[row & (kBlockRows - 1)];
    }
    // Appends one cell to `column` at row m_rows.
    void append(Column& column, std::uint8_t kind, std::int64_t data);
    std::int64_t storeBytes(const char* bytes, std::uint32_t length);
    const char* bytesAt(std::int64_t handle, std::uint32_t* length) const;

    int m_rows = 0;
    QStringList m_names;
    std::vector<Column> m_columns;
    std::vector<std::unique_ptr<char[]>> m_chunks;
    std::vector<std::uint32_t> m_chunkSize;
    std::uint32_t m_chunkUsed = 0;
};

// True when reading `bytes` into a QString and writing that back as UTF-8 gives the very same
// bytes: well-formed UTF-8 that does not begin with a byte order mark (QString drops it).
bool isUnchangedByQString(const char* bytes, std::size_t length);

// The row a statement stands on while it is stepped; valid only during the call it is given to.
class StepRow {
public:
    explicit StepRow(sqlite3_stmt* statement) : m_stmt(statement) {}
    // The cell as ResultTable::text() would give it, in UTF-8 (see ResultTable::utf8).
    std::string_view utf8(int column, std::string& scratch) const;

private:
    sqlite3_stmt* m_stmt;
};

// What receives a statement's rows as they are stepped (Query::forEachRow).
using ColumnsHandler = std::function<void(const QStringList& columns)>;
using RowHandler = std::function<void(const StepRow& row)>;

// Binds `value` to parameter `index` of `statement`: integers, doubles, blobs, null, else text.
int bindQueryValue(sqlite3_stmt* statement, int index, const QVariant& value);

// The URI that opens `databaseFile` read-only, as immutable when it has no -wal or -journal
// file beside it; for sqlite3_open_v2 or ATTACH with URIs enabled.
QString readOnlyDatabaseUri(const QString& databaseFile);

class Connection : public QObject {
    Q_OBJECT
public:
    Connection() = default;
    ~Connection() override;
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Opens the database file read-only; the file is never written. Files copied without
    // their -wal/-journal companions are opened as immutable. Returns false with the
    // engine's text in *error when the engine refuses the file.
    bool open(const QString& databaseFile, QString* error);
    // Closes every query on this connection, then the connection itself.
    void close();
    bool isOpen() const { return m_db != nullptr; }
    sqlite3* handle() const { return m_db; }

private:
    friend class Query;
    void attach(Query* query);
    void detach(Query* query);

    sqlite3* m_db = nullptr;
    std::vector<Query*> m_queries;
};

// A named query object: SQL text, bound values, and after open() its whole result.
class Query : public QObject {
    Q_OBJECT
public:
    Query(Connection& connection, const QString& name);
    ~Query() override;

    const QString& name() const { return m_name; }
    void setSql(const QString& sql, const QVariantList& bound = {});
    const QString& sql() const { return m_sql; }
    const QVariantList& boundValues() const { return m_bound; }
    void clearSql();

    // Runs the SQL and keeps every row. On failure the result is empty, errorString()
    // holds the engine's text, and false is returned.
    bool open();
    // Runs the SQL and hands each row to `onRow` as it is stepped, keeping none: for output
    // that needs every row once, in order. `onColumns` first gets the column names. The
    // result is left empty; false with errorString() on failure.
    bool forEachRow(const ColumnsHandler& onColumns, const RowHandler& onRow);
    // Runs `locatedSql` (the SQL with a "loc0" locator column, the same bound values) as a
    // paged result: rowCount() and pages() give the rows, result() stays empty. A fetch that
    // finds the file changed reopens it. False with errorString() on failure.
    bool openPaged(const QString& locatedSql, const QString& timeColumn);
    bool isPaged() const { return m_paged; }
    const PagedRows& pages() const { return m_pages; }
    void close();  // empties the result
    bool isActive() const { return m_active; }
    const QString& errorString() const { return m_error; }

    const ResultTable& result() const { return m_result; }
    int rowCount() const { return m_paged ? m_pages.rowCount() : m_result.rowCount(); }

signals:
    void aboutToChange();  // the result is about to be replaced or emptied
    void changed();        // the result was replaced or emptied

private:
    friend class Connection;
    sqlite3_stmt* prepare();  // the statement with its values bound; null with m_error set
    bool readPaged();
    Connection& m_connection;
    QString m_name;
    QString m_sql;
    QVariantList m_bound;
    QString m_error;
    bool m_active = false;
    ResultTable m_result;
    bool m_paged = false;
    bool m_reloadQueued = false;
    int m_reloads = 0;  // reopenings since the last openPaged from outside
    QString m_pagedSql;
    QString m_pagedTime;
    PagedRows m_pages;
};

}  // namespace store
