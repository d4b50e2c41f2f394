/*
 * Keeps query results in memory and runs statements on one read-only SQLite connection.
 * ResultTable stores each column as blocks of 4096 cells, each cell a kind byte plus a 64-bit
 * payload: an integer, the bits of a double, or a handle to length-prefixed bytes in 4 MiB chunks.
 * Query::open steps a statement into that table, while forEachRow hands each stepped row to a
 * callback through StepRow and keeps nothing. Both utf8 readers return the stored bytes as they
 * are when QString would not change them. Every Query registers with its Connection in its
 * constructor, so closing the connection empties every query before the handle goes. Each
 * replacement of a result is bracketed by aboutToChange and changed.
 */
#include "store/Database.h"

#include "store/StructuredText.h"

#include <QFileInfo>
#include <QUrl>

#include <sqlite3.h>

#include <algorithm>
#include <charconv>
#include <cstring>

namespace store {

// ---------------------------------------------------------------- ResultTable

namespace {
constexpr std::uint32_t kChunkBytes = 4u << 20;  // text is kept in 4 MiB chunks
}

// With m_chunks empty, the next storeBytes starts a fresh chunk, whatever m_chunkUsed held.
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
    // A linear scan: with duplicate names, the first one wins.
    for (int i = 0; i < m_names.size(); ++i)
        if (m_names[i].compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

// Stores length-prefixed bytes and returns a handle (chunk << 32 | offset).
std::int64_t ResultTable::storeBytes(const char* bytes, std::uint32_t length)
{
    // Each entry is a 4-byte length followed by the bytes; a 10-byte text needs 14. When the
    // current chunk cannot fit it, a new chunk of max(4 MiB, need) is started, so an oversized
    // value gets a chunk to itself.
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
    // For example, offset 100 in the third chunk gives (2 << 32) | 100. Offsets fit in the low 32
    // bits, because chunk sizes are 32-bit.
    const std::int64_t handle = (std::int64_t(m_chunks.size() - 1) << 32) | m_chunkUsed;
    m_chunkUsed += need;
    return handle;
}

const char* ResultTable::bytesAt(std::int64_t handle, std::uint32_t* length) const
{
    // The prefix is copied with memcpy because entries sit at arbitrary, possibly unaligned,
    // offsets.
    const char* at = m_chunks[std::size_t(handle >> 32)].get() + std::uint32_t(handle & 0xffffffff);
    std::memcpy(length, at, sizeof *length);
    return at + sizeof *length;
}

void ResultTable::append(Column& column, std::uint8_t kind, std::int64_t data)
{
    // The slot is m_rows mod 4096, so callers must append every column of a row before raising
    // m_rows. At slot 0 a new block is added: row 4096 opens the column's second block.
    const int slot = m_rows & (kBlockRows - 1);
    if (slot == 0)
        column.blocks.emplace_back(new Block);
    Block& block = *column.blocks.back();
    block.kind[slot] = kind;
    block.data[slot] = data;
}

bool ResultTable::isNull(int row, int column) const
{
    // Out-of-range cells read as null.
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
    case Integer:
        return QVariant(qint64(d));
    case Real: {
        // Real cells hold the raw bits of the double, so they are copied back out rather than
        // converted.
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
    default:
        return QVariant();
    }
}

QString ResultTable::text(int row, int column) const
{
    // Null and out-of-range cells give an empty string, and blobs are decoded as UTF-8. Integers
    // and doubles go through QVariant's own text form.
    const QVariant v = value(row, column);
    if (!v.isValid() || v.isNull())
        return QString();
    if (v.typeId() == QMetaType::QByteArray)
        return QString::fromUtf8(v.toByteArray());
    return v.toString();
}

std::string_view ResultTable::utf8(int row, int column, std::string& scratch) const
{
    // The returned view may point into chunk memory, which stays valid only while the table is not
    // cleared or reloaded.
    if (row < 0 || row >= m_rows || column < 0 || column >= columnCount())
        return {};
    const std::int64_t d = dataAt(row, column);
    switch (kindAt(row, column)) {
    case Integer: {
        // 24 bytes hold the longest 64-bit integer, -9223372036854775808 (20 characters).
        scratch.resize(24);
        const auto end = std::to_chars(scratch.data(), scratch.data() + scratch.size(), d).ptr;
        return {scratch.data(), std::size_t(end - scratch.data())};
    }
    case Text:
    case Blob: {
        std::uint32_t n;
        const char* p = bytesAt(d, &n);
        // Bytes that QString would alter fall through to the text() conversion below, as do Real
        // cells.
        if (isUnchangedByQString(p, n))
            return {p, n};
        break;
    }
    case Null:
        return {};
    default:
        break;
    }
    scratch = text(row, column).toStdString();
    return scratch;
}

// Unicode's table of well-formed byte sequences: no overlong forms, no surrogates, nothing
// above U+10FFFF, nothing cut short.
bool isUnchangedByQString(const char* bytes, std::size_t length)
{
    const auto* p = reinterpret_cast<const unsigned char*>(bytes);
    const unsigned char* const end = p + length;
    // A leading byte order mark is rejected, because QString drops it.
    if (length >= 3 && p[0] == 0xEF && p[1] == 0xBB && p[2] == 0xBF)
        return false;
    while (p < end) {
        // Eight plain ASCII bytes at a time.
        while (end - p >= 8) {
            std::uint64_t word;
            std::memcpy(&word, p, sizeof word);
            // A set high bit in any of the eight bytes stops the fast path; the bytes from there
            // are checked one at a time.
            if (word & 0x8080808080808080ull)
                break;
            p += 8;
        }
        if (p == end)
            break;
        const unsigned c = *p;
        if (c < 0x80) {
            ++p;
            continue;
        }
        int follow;
        unsigned low = 0x80, high = 0xBF;
        // Lead bytes C0, C1, F5 to FF and stray continuation bytes (80 to BF) reach the final else
        // and are rejected. E0 and F0 raise the lower bound of the second byte to forbid overlong
        // forms, ED caps it to forbid surrogates, and F4 caps it to stay at or below U+10FFFF.
        if (c >= 0xC2 && c <= 0xDF) {
            follow = 1;
        } else if (c >= 0xE0 && c <= 0xEF) {
            follow = 2;
            if (c == 0xE0)
                low = 0xA0;
            else if (c == 0xED)
                high = 0x9F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            follow = 3;
            if (c == 0xF0)
                low = 0x90;
            else if (c == 0xF4)
                high = 0x8F;
        } else {
            return false;
        }
        // Here a sequence cut short is caught. A lead E4 with only two bytes left gives end - p =
        // 2 <= follow, so it fails, while "é" (C3 A9) passes with follow 1.
        if (end - p <= follow)
            return false;
        if (p[1] < low || p[1] > high)
            return false;
        for (int i = 2; i <= follow; ++i)
            if (p[i] < 0x80 || p[i] > 0xBF)
                return false;
        p += follow + 1;
    }
    return true;
}

std::string_view StepRow::utf8(int column, std::string& scratch) const
{
    // This mirrors ResultTable::utf8 for the row under the statement. The returned pointer belongs
    // to SQLite and lasts only until the next step.
    switch (sqlite3_column_type(m_stmt, column)) {
    case SQLITE_INTEGER: {
        scratch.resize(24);
        const auto end = std::to_chars(scratch.data(), scratch.data() + scratch.size(),
                                       std::int64_t(sqlite3_column_int64(m_stmt, column)))
                             .ptr;
        return {scratch.data(), std::size_t(end - scratch.data())};
    }
    case SQLITE_FLOAT:
        // Doubles go through QVariant so the text matches ResultTable::text().
        scratch = QVariant(sqlite3_column_double(m_stmt, column)).toString().toStdString();
        return scratch;
    case SQLITE_NULL:
        return {};
    default: {
        const bool blob = sqlite3_column_type(m_stmt, column) == SQLITE_BLOB;
        const char* p = blob ? static_cast<const char*>(sqlite3_column_blob(m_stmt, column))
                             : reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, column));
        const auto n = std::size_t(sqlite3_column_bytes(m_stmt, column));
        // A zero-length blob or text can come back as a null pointer; it reads as empty.
        if (!p)
            return {};
        if (isUnchangedByQString(p, n))
            return {p, n};
        scratch = QString::fromUtf8(p, qsizetype(n)).toStdString();
        return scratch;
    }
    }
}

// ---------------------------------------------------------------- Connection

Connection::~Connection() { close(); }

QString readOnlyDatabaseUri(const QString& databaseFile)
{
    // Copied databases often come without their journal: open those as immutable so the
    // engine neither looks for nor creates companion files in the data folder.
    const bool hasCompanions = QFileInfo::exists(databaseFile + QStringLiteral("-wal"))
                               || QFileInfo::exists(databaseFile + QStringLiteral("-journal"));
    // The absolute path is percent-encoded except for '/'. For example, /data/a b.db with no
    // companions gives file:/data/a%20b.db?mode=ro&immutable=1.
    QString uri = QStringLiteral("file:")
                  + QString::fromLatin1(QUrl::toPercentEncoding(QFileInfo(databaseFile).absoluteFilePath(), "/"))
                  + QStringLiteral("?mode=ro");
    if (!hasCompanions)
        uri += QStringLiteral("&immutable=1");
    return uri;
}

bool Connection::open(const QString& databaseFile, QString* error)
{
    // Closing first also empties every query attached to this connection.
    close();
    const QString uri = readOnlyDatabaseUri(databaseFile);

    // The connection lives on the GUI thread only, so the engine's per-call lock is not needed.
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(uri.toUtf8().constData(), &db,
                             SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc == SQLITE_OK) {
        // Read the schema now, so a file that is not a database fails at the connect.
        rc = sqlite3_exec(db, "select count(*) from sqlite_master", nullptr, nullptr, nullptr);
    }
    // A failure to register the structured summary function fails the open, just as an engine
    // error does.
    if (rc == SQLITE_OK && !registerStructuredSummary(db))
        rc = SQLITE_ERROR;
    if (rc != SQLITE_OK) {
        // When the engine could not even allocate a handle, the text comes from the result code
        // instead.
        if (error)
            *error = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString::fromUtf8(sqlite3_errstr(rc));
        sqlite3_close(db);
        return false;
    }
    // The handle is stored only on success, so isOpen() is false after any failed open.
    m_db = db;
    return true;
}

void Connection::close()
{
    // The queries are emptied while the handle still exists, and views get their change signals
    // before the handle is closed.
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
    // Reopened after the event that found the change, never inside a view's paint.
    m_pages.onStale = [this] {
        if (m_reloadQueued)
            return;
        m_reloadQueued = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                m_reloadQueued = false;
                // A file that keeps changing under the view is read again twice at most;
                // rows not found then stay empty.
                if (m_paged && m_reloads < 2) {
                    ++m_reloads;
                    readPaged();
                }
            },
            Qt::QueuedConnection);
    };
}

Query::~Query() { m_connection.detach(this); }

void Query::setSql(const QString& sql, const QVariantList& bound)
{
    // This only records the statement; the current result stays until the next open or close.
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
    // A query already empty emits no signals, so repeated closes are quiet.
    if (!m_active && !m_paged && m_result.rowCount() == 0 && m_result.columnCount() == 0)
        return;
    emit aboutToChange();
    m_result.clear();
    m_pages.clear();
    m_paged = false;
    m_active = false;
    emit changed();
}

bool Query::openPaged(const QString& locatedSql, const QString& timeColumn)
{
    // The located SQL and time column are kept for readPaged's reloads. The reload count restarts
    // at zero.
    m_pagedSql = locatedSql;
    m_pagedTime = timeColumn;
    m_reloads = 0;
    return readPaged();
}

bool Query::readPaged()
{
    emit aboutToChange();
    m_result.clear();
    m_pages.clear();
    m_active = false;
    m_error.clear();
    // The paged read reuses the values bound with setSql. The query is active exactly when the
    // pages opened.
    m_paged = m_pages.open(m_connection.handle(), m_pagedSql, m_bound, m_pagedTime, &m_error);
    m_active = m_paged;
    emit changed();
    return m_paged;
}

int bindQueryValue(sqlite3_stmt* stmt, int index, const QVariant& v)
{
    if (!v.isValid() || v.isNull())
        return sqlite3_bind_null(stmt, index);
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Bool:
        return sqlite3_bind_int64(stmt, index, v.toLongLong());
    case QMetaType::Double:
        return sqlite3_bind_double(stmt, index, v.toDouble());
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

sqlite3_stmt* Query::prepare()
{
    sqlite3* db = m_connection.handle();
    if (!db) {
        m_error = QStringLiteral("Database is not connected");
        return nullptr;
    }
    const QByteArray sql = m_sql.toUtf8();
    sqlite3_stmt* stmt = nullptr;
    // Only the first statement in the text is prepared; anything after it is ignored.
    if (sqlite3_prepare_v2(db, sql.constData(), sql.size(), &stmt, nullptr) != SQLITE_OK) {
        m_error = QString::fromUtf8(sqlite3_errmsg(db));
        return nullptr;
    }
    // Text holding only whitespace or comments prepares without error but gives no statement.
    if (!stmt) {
        m_error = QStringLiteral("Empty statement");
        return nullptr;
    }
    // Parameters are numbered from 1. Parameters left without a value stay null.
    for (int i = 0; i < m_bound.size(); ++i) {
        if (bindQueryValue(stmt, i + 1, m_bound[i]) != SQLITE_OK) {
            m_error = QString::fromUtf8(sqlite3_errmsg(db));
            sqlite3_finalize(stmt);
            return nullptr;
        }
    }
    return stmt;
}

bool Query::forEachRow(const ColumnsHandler& onColumns, const RowHandler& onRow)
{
    // close() empties the result and signals views before the rows are streamed.
    close();
    m_error.clear();
    sqlite3_stmt* stmt = prepare();
    if (!stmt)
        return false;
    QStringList names;
    for (int c = 0; c < sqlite3_column_count(stmt); ++c)
        names << QString::fromUtf8(sqlite3_column_name(stmt, c));
    onColumns(names);
    // One StepRow serves every row, since it reads whatever row the statement stands on.
    const StepRow row(stmt);
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW)
        onRow(row);
    // On an engine error, rows already handed to onRow stay handed; only the return value and
    // errorString() report it.
    if (rc != SQLITE_DONE)
        m_error = QString::fromUtf8(sqlite3_errmsg(m_connection.handle()));
    sqlite3_finalize(stmt);
    return rc == SQLITE_DONE;
}

bool Query::open()
{
    // Listeners hear aboutToChange before anything is cleared. fail() then signals changed with an
    // empty result.
    emit aboutToChange();
    m_result.clear();
    m_pages.clear();
    m_paged = false;
    m_active = false;
    m_error.clear();

    auto fail = [this]() {
        m_result.clear();
        emit changed();
        return false;
    };

    sqlite3* db = m_connection.handle();
    sqlite3_stmt* stmt = prepare();
    if (!stmt)
        return fail();

    const int columns = sqlite3_column_count(stmt);
    // The columns are sized before stepping, so each row appends one cell to every column.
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
                // Empty text can come back as a null pointer, so "" is stored instead.
                m_result.append(col, kind, m_result.storeBytes(p ? p : "", n));
                break;
            }
            }
        }
        // m_rows is raised only after all columns of the row are appended, which append's slot
        // arithmetic depends on.
        m_result.m_rows = row + 1;
    }
    if (rc != SQLITE_DONE) {
        m_error = QString::fromUtf8(sqlite3_errmsg(db));
        sqlite3_finalize(stmt);
        // On a step error, fail() clears the rows read so far, so a failed open leaves no partial
        // result.
        return fail();
    }
    sqlite3_finalize(stmt);
    m_active = true;
    emit changed();
    return true;
}

}  // namespace store
