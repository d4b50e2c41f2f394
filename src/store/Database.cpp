#include "store/Database.h"

#include <QFileInfo>
#include <QUrl>

#include <sqlite3.h>

#include <algorithm>
#include <cstring>

namespace store {

// ---------------------------------------------------------------- ResultTable

namespace {
constexpr std::uint32_t kChunkBytes = 4u << 20;  // text is kept in 4 MiB chunks
}

void ResultTable::clear()
{
    m_rows = 0;
    m_names.clear();
    m_columns.clear();
    m_chunks.clear();
    m_chunkSize.clear();
    m_chunkUsed = 0;
}

int ResultTable::columnIndex(const QString& name) const
{
    for (int i = 0; i < m_names.size(); ++i)
        if (m_names[i].compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

// Stores length-prefixed bytes and returns a handle (chunk << 32 | offset).
std::int64_t ResultTable::storeBytes(const char* bytes, std::uint32_t length)
{
    const std::uint32_t need = length + sizeof(std::uint32_t);
    if (m_chunks.empty() || m_chunkUsed + need > m_chunkSize.back()) {
        const std::uint32_t size = std::max(kChunkBytes, need);
        m_chunks.emplace_back(new char[size]);
        m_chunkSize.push_back(size);
        m_chunkUsed = 0;
    }
    char* at = m_chunks.back().get() + m_chunkUsed;
    std::memcpy(at, &length, sizeof length);
    if (length)
        std::memcpy(at + sizeof length, bytes, length);
    const std::int64_t handle = (std::int64_t(m_chunks.size() - 1) << 32) | m_chunkUsed;
    m_chunkUsed += need;
    return handle;
}

const char* ResultTable::bytesAt(std::int64_t handle, std::uint32_t* length) const
{
    const char* at = m_chunks[std::size_t(handle >> 32)].get() + std::uint32_t(handle & 0xffffffff);
    std::memcpy(length, at, sizeof *length);
    return at + sizeof *length;
}

void ResultTable::append(Column& column, std::uint8_t kind, std::int64_t data)
{
    const int slot = m_rows & (kBlockRows - 1);
    if (slot == 0)
        column.blocks.emplace_back(new Block);
    Block& block = *column.blocks.back();
    block.kind[slot] = kind;
    block.data[slot] = data;
}

bool ResultTable::isNull(int row, int column) const
{
    if (row < 0 || row >= m_rows || column < 0 || column >= columnCount())
        return true;
    return kindAt(row, column) == Null;
}

QVariant ResultTable::value(int row, int column) const
{
    if (row < 0 || row >= m_rows || column < 0 || column >= columnCount())
        return QVariant();
    const std::int64_t d = dataAt(row, column);
    switch (kindAt(row, column)) {
    case Integer: return QVariant(qint64(d));
    case Real: {
        double v;
        std::memcpy(&v, &d, sizeof v);
        return QVariant(v);
    }
    case Text: {
        std::uint32_t n;
        const char* p = bytesAt(d, &n);
        return QVariant(QString::fromUtf8(p, int(n)));
    }
    case Blob: {
        std::uint32_t n;
        const char* p = bytesAt(d, &n);
        return QVariant(QByteArray(p, int(n)));
    }
    default: return QVariant();
    }
}

QString ResultTable::text(int row, int column) const
{
    const QVariant v = value(row, column);
    if (!v.isValid() || v.isNull())
        return QString();
    if (v.typeId() == QMetaType::QByteArray)
        return QString::fromUtf8(v.toByteArray());
    return v.toString();
}

// ---------------------------------------------------------------- Connection

Connection::~Connection() { close(); }

QString readOnlyDatabaseUri(const QString& databaseFile)
{
    // Copied databases often come without their journal: open those as immutable so the
    // engine neither looks for nor creates companion files in the data folder.
    const bool hasCompanions = QFileInfo::exists(databaseFile + QStringLiteral("-wal"))
                               || QFileInfo::exists(databaseFile + QStringLiteral("-journal"));
    QString uri = QStringLiteral("file:")
                  + QString::fromLatin1(QUrl::toPercentEncoding(QFileInfo(databaseFile).absoluteFilePath(), "/"))
                  + QStringLiteral("?mode=ro");
    if (!hasCompanions)
        uri += QStringLiteral("&immutable=1");
    return uri;
}

bool Connection::open(const QString& databaseFile, QString* error)
{
    close();
    const QString uri = readOnlyDatabaseUri(databaseFile);

    // The connection lives on the GUI thread only, so the engine's per-call lock is not needed.
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(uri.toUtf8().constData(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc == SQLITE_OK) {
        // Read the schema now, so a file that is not a database fails at the connect.
        rc = sqlite3_exec(db, "select count(*) from sqlite_master", nullptr, nullptr, nullptr);
    }
    if (rc != SQLITE_OK) {
        if (error)
            *error = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString::fromUtf8(sqlite3_errstr(rc));
        sqlite3_close(db);
        return false;
    }
    m_db = db;
    return true;
}

void Connection::close()
{
    for (Query* q : m_queries)
        q->close();
    if (m_db) {
        sqlite3_close(m_db);
        m_db = nullptr;
    }
}

void Connection::attach(Query* query) { m_queries.push_back(query); }

void Connection::detach(Query* query)
{
    m_queries.erase(std::remove(m_queries.begin(), m_queries.end(), query), m_queries.end());
}

// ---------------------------------------------------------------- Query

Query::Query(Connection& connection, const QString& name) : m_connection(connection), m_name(name)
{
    m_connection.attach(this);
}

Query::~Query() { m_connection.detach(this); }

void Query::setSql(const QString& sql, const QVariantList& bound)
{
    m_sql = sql;
    m_bound = bound;
}

void Query::clearSql()
{
    m_sql.clear();
    m_bound.clear();
}

void Query::close()
{
    if (!m_active && m_result.rowCount() == 0 && m_result.columnCount() == 0)
        return;
    emit aboutToChange();
    m_result.clear();
    m_active = false;
    emit changed();
}

namespace {
int bindValue(sqlite3_stmt* stmt, int index, const QVariant& v)
{
    if (!v.isValid() || v.isNull())
        return sqlite3_bind_null(stmt, index);
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Bool: return sqlite3_bind_int64(stmt, index, v.toLongLong());
    case QMetaType::Double: return sqlite3_bind_double(stmt, index, v.toDouble());
    case QMetaType::QByteArray: {
        const QByteArray b = v.toByteArray();
        return sqlite3_bind_blob(stmt, index, b.constData(), b.size(), SQLITE_TRANSIENT);
    }
    default: {
        const QByteArray t = v.toString().toUtf8();
        return sqlite3_bind_text(stmt, index, t.constData(), t.size(), SQLITE_TRANSIENT);
    }
    }
}
}  // namespace

bool Query::open()
{
    emit aboutToChange();
    m_result.clear();
    m_active = false;
    m_error.clear();

    auto fail = [this](const QString& text) {
        m_error = text;
        m_result.clear();
        emit changed();
        return false;
    };

    sqlite3* db = m_connection.handle();
    if (!db)
        return fail(QStringLiteral("Database is not connected"));

    const QByteArray sql = m_sql.toUtf8();
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, sql.constData(), sql.size(), &stmt, nullptr) != SQLITE_OK)
        return fail(QString::fromUtf8(sqlite3_errmsg(db)));
    if (!stmt)
        return fail(QStringLiteral("Empty statement"));

    for (int i = 0; i < m_bound.size(); ++i) {
        if (bindValue(stmt, i + 1, m_bound[i]) != SQLITE_OK) {
            const QString text = QString::fromUtf8(sqlite3_errmsg(db));
            sqlite3_finalize(stmt);
            return fail(text);
        }
    }

    const int columns = sqlite3_column_count(stmt);
    m_result.m_columns.resize(columns);
    for (int c = 0; c < columns; ++c)
        m_result.m_names << QString::fromUtf8(sqlite3_column_name(stmt, c));

    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        const int row = m_result.m_rows;
        for (int c = 0; c < columns; ++c) {
            ResultTable::Column& col = m_result.m_columns[c];
            const int type = sqlite3_column_type(stmt, c);
            switch (type) {
            case SQLITE_INTEGER:
                m_result.append(col, ResultTable::Integer, sqlite3_column_int64(stmt, c));
                break;
            case SQLITE_FLOAT: {
                const double v = sqlite3_column_double(stmt, c);
                std::int64_t bits;
                std::memcpy(&bits, &v, sizeof bits);
                m_result.append(col, ResultTable::Real, bits);
                break;
            }
            case SQLITE_NULL:
                m_result.append(col, ResultTable::Null, 0);
                break;
            default: {
                const bool blob = type == SQLITE_BLOB;
                const char* p = blob ? static_cast<const char*>(sqlite3_column_blob(stmt, c))
                                     : reinterpret_cast<const char*>(sqlite3_column_text(stmt, c));
                const auto n = std::uint32_t(sqlite3_column_bytes(stmt, c));
                const std::uint8_t kind = blob ? ResultTable::Blob : ResultTable::Text;
                // Equal neighbours (kind labels, directions) share one copy.
                if (row > 0 && m_result.kindAt(row - 1, c) == kind) {
                    const std::int64_t previous = m_result.dataAt(row - 1, c);
                    std::uint32_t prevLen;
                    const char* prev = m_result.bytesAt(previous, &prevLen);
                    if (prevLen == n && (n == 0 || std::memcmp(prev, p, n) == 0)) {
                        m_result.append(col, kind, previous);
                        break;
                    }
                }
                m_result.append(col, kind, m_result.storeBytes(p ? p : "", n));
                break;
            }
            }
        }
        m_result.m_rows = row + 1;
    }
    if (rc != SQLITE_DONE) {
        const QString text = QString::fromUtf8(sqlite3_errmsg(db));
        sqlite3_finalize(stmt);
        return fail(text);
    }
    sqlite3_finalize(stmt);
    m_active = true;
    emit changed();
    return true;
}

}  // namespace store
