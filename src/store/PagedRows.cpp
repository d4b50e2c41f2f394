/*
 * Shows the rows of a statement that has a loc0 column as a table you can read at any row, while
 * keeping only a few pages in memory. open reads the column names, then runs the statement once to
 * collect each row's locator and time in the statement's order. Reading a cell finds its page, or
 * fetches it by passing that page's locators through a json_each list and caches it, dropping the
 * least recently used page when the cache is full. If a fetched row is missing or its time has
 * changed since open, the whole result is marked stale once and onStale is called. rowForDate and
 * rowsWhere work from the kept locators and times without fetching any page.
 */
#include "store/PagedRows.h"

#include "store/Database.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>

#include <sqlite3.h>

#include <algorithm>
#include <unordered_set>

namespace store {
namespace {

// A statement with `bound` at ?1.. and `extra` after them; null with *error set on failure.
sqlite3_stmt* prepareBound(sqlite3* db, const QString& sql, const QVariantList& bound, const QVariantList& extra,
                           QString* error)
{
    if (!db) {
        *error = QStringLiteral("Database is not connected");
        return nullptr;
    }
    const QByteArray text = sql.toUtf8();
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, text.constData(), int(text.size()), &stmt, nullptr) != SQLITE_OK || !stmt) {
        *error = QString::fromUtf8(sqlite3_errmsg(db));
        sqlite3_finalize(stmt);
        return nullptr;
    }
    int index = 1;
    // Parameters are numbered straight through: the result's own values take ?1..?n and the extra
    // ones follow at ?n+1, which is where nextParameter points.
    for (const QVariantList* values : {&bound, &extra}) {
        for (const QVariant& v : *values) {
            if (bindQueryValue(stmt, index++, v) != SQLITE_OK) {
                *error = QString::fromUtf8(sqlite3_errmsg(db));
                sqlite3_finalize(stmt);
                return nullptr;
            }
        }
    }
    return stmt;
}

QVariant cellValue(sqlite3_stmt* stmt, int column)
{
    switch (sqlite3_column_type(stmt, column)) {
    case SQLITE_INTEGER:
        return QVariant(qint64(sqlite3_column_int64(stmt, column)));
    case SQLITE_FLOAT:
        return QVariant(sqlite3_column_double(stmt, column));
    case SQLITE_NULL:
        return QVariant();
    // A null blob pointer comes with a length of zero here, so it becomes an empty QByteArray.
    case SQLITE_BLOB: {
        const auto* p = static_cast<const char*>(sqlite3_column_blob(stmt, column));
        return QVariant(QByteArray(p ? p : "", sqlite3_column_bytes(stmt, column)));
    }
    default: {
        const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
        return QVariant(QString::fromUtf8(p ? p : "", sqlite3_column_bytes(stmt, column)));
    }
    }
}

// The statement's rows after the bound values of the result's own statement: ?N past them.
QString nextParameter(const QVariantList& bound, int offset = 1)
{
    // With two bound values and offset 1 this gives "?3", the first number the caller's own values
    // leave free.
    return QLatin1Char('?') + QString::number(bound.size() + offset);
}

}  // namespace

void PagedRows::clear()
{
    m_db = nullptr;
    m_sql.clear();
    m_bound.clear();
    m_names.clear();
    m_locatorColumn = -1;
    m_timeColumn = -1;
    // Swapping with empty vectors also frees their storage, which clear() on a vector would keep.
    std::vector<std::int64_t>().swap(m_locators);
    std::vector<std::int64_t>().swap(m_times);
    m_pages.clear();
    m_stale = false;
}

bool PagedRows::open(sqlite3* db, const QString& sql, const QVariantList& bound, const QString& timeColumn,
                     QString* error)
{
    clear();
    QString failure;
    // The column names, from the page statement prepared but not run.
    const QString pageSql = QStringLiteral("select * from (%1) where loc0 in (select value from json_each(%2))")
                                .arg(sql, nextParameter(bound));
    // Preparing with an empty JSON list builds the exact statement that fetch later runs, so the
    // names match a page's columns and bad SQL fails here instead of on the first read.
    sqlite3_stmt* names = prepareBound(db, pageSql, bound, {QStringLiteral("[]")}, &failure);
    if (!names) {
        if (error)
            *error = failure;
        return false;
    }
    for (int c = 0; c < sqlite3_column_count(names); ++c)
        m_names << QString::fromUtf8(sqlite3_column_name(names, c));
    sqlite3_finalize(names);
    m_locatorColumn = columnIndex(QStringLiteral("loc0"));
    m_timeColumn = columnIndex(timeColumn);
    // Both columns are needed: fetch places each row by loc0 and checks it against the time
    // column.
    if (m_locatorColumn < 0 || m_timeColumn < 0) {
        if (error)
            *error = QStringLiteral("no such column: %1").arg(m_locatorColumn < 0 ? QStringLiteral("loc0") : timeColumn);
        m_names.clear();
        return false;
    }

    // Only the two numbers of each row: the shown columns of a row are worked out when its
    // page is fetched.
    sqlite3_stmt* keys = prepareBound(
        db, QStringLiteral("select loc0,\"%1\" from (%2)").arg(QString(timeColumn).replace(QLatin1Char('"'), QStringLiteral("\"\"")), sql), bound, {},
        &failure);
    if (!keys) {
        if (error)
            *error = failure;
        m_names.clear();
        return false;
    }
    int rc;
    while ((rc = sqlite3_step(keys)) == SQLITE_ROW) {
        m_locators.push_back(sqlite3_column_int64(keys, 0));
        m_times.push_back(sqlite3_column_int64(keys, 1));
    }
    sqlite3_finalize(keys);
    // If a step fails partway, the vectors are only partly filled, so clear() drops them along
    // with the names.
    if (rc != SQLITE_DONE) {
        if (error)
            *error = QString::fromUtf8(sqlite3_errmsg(db));
        clear();
        return false;
    }
    m_locators.shrink_to_fit();
    m_times.shrink_to_fit();
    // m_db is set only on success; rowsWhere returns nothing while it is null.
    m_db = db;
    m_sql = sql;
    m_bound = bound;
    return true;
}

int PagedRows::columnIndex(const QString& name) const
{
    for (int i = 0; i < m_names.size(); ++i)
        if (m_names[i].compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

void PagedRows::markStale() const
{
    if (m_stale)
        return;
    m_stale = true;
    if (onStale)
        onStale();
}

void PagedRows::fetch(int pageNumber, Page& into) const
{
    ++m_fetches;
    // Page n covers rows n*kPageRows up to but not including (n+1)*kPageRows, ending early at
    // rowCount on the last page; cells always holds a full page, and places past the end stay
    // invalid.
    const int first = pageNumber * kPageRows;
    const int last = std::min(rowCount(), first + kPageRows);
    const int columns = columnCount();
    into.cells.assign(std::size_t(kPageRows) * std::size_t(columns), QVariant());

    QJsonArray wanted;
    // The locators are bound as one JSON text value, so a page of any size fits in a single
    // statement.
    for (int row = first; row < last; ++row)
        wanted.append(qint64(m_locators[std::size_t(row)]));
    QString failure;
    sqlite3_stmt* stmt = prepareBound(
        m_db,
        QStringLiteral("select * from (%1) where loc0 in (select value from json_each(%2))").arg(m_sql, nextParameter(m_bound)),
        m_bound, {QString::fromUtf8(QJsonDocument(wanted).toJson(QJsonDocument::Compact))}, &failure);
    if (!stmt) {
        markStale();
        return;
    }
    // Rows come in the statement's order; each goes to the place its locator has.
    std::vector<bool> found(std::size_t(last - first), false);
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        const std::int64_t locator = sqlite3_column_int64(stmt, m_locatorColumn);
        const auto begin = m_locators.begin() + first, end = m_locators.begin() + last;
        // A locator that appears at several places in the page fills the next place not yet
        // filled, so a row the statement returns twice lands in two places.
        for (auto at = std::find(begin, end, locator); at != end; at = std::find(at + 1, end, locator)) {
            const int offset = int(at - begin);
            if (found[std::size_t(offset)])
                continue;
            // A row whose time moved is not the row that was counted there.
            if (sqlite3_column_int64(stmt, m_timeColumn) != m_times[std::size_t(first + offset)]) {
                markStale();
                break;
            }
            found[std::size_t(offset)] = true;
            for (int c = 0; c < columns; ++c)
                into.cells[std::size_t(offset) * std::size_t(columns) + std::size_t(c)] = cellValue(stmt, c);
            break;
        }
    }
    sqlite3_finalize(stmt);
    // A failed step, or any place left unfilled (for example a row deleted since open), marks the
    // result stale; the page keeps whatever was found.
    if (rc != SQLITE_DONE || std::find(found.begin(), found.end(), false) != found.end())
        markStale();
}

const PagedRows::Page* PagedRows::page(int row) const
{
    // For example, with pages of 100 rows, row 250 is on page 2 at offset 50.
    const int number = row / kPageRows;
    auto kept = m_pages.find(number);
    if (kept == m_pages.end()) {
        // When kKeptPages pages are already held, the one with the smallest lastUse is dropped
        // before fetching; the search is a linear scan of the map.
        if (int(m_pages.size()) >= kKeptPages) {
            auto oldest = std::min_element(m_pages.begin(), m_pages.end(), [](const auto& a, const auto& b) {
                return a.second.lastUse < b.second.lastUse;
            });
            m_pages.erase(oldest);
        }
        kept = m_pages.emplace(number, Page()).first;
        fetch(number, kept->second);
    }
    // Every read, whether the page was cached or just fetched, stamps it with a new clock value,
    // and the eviction above depends on that.
    kept->second.lastUse = ++m_useClock;
    return &kept->second;
}

QVariant PagedRows::value(int row, int column) const
{
    // A row or column out of range returns an invalid QVariant without fetching anything.
    if (row < 0 || row >= rowCount() || column < 0 || column >= columnCount())
        return QVariant();
    const Page* p = page(row);
    return p->cells[std::size_t(row % kPageRows) * std::size_t(columnCount()) + std::size_t(column)];
}

bool PagedRows::isNull(int row, int column) const
{
    const QVariant v = value(row, column);
    return !v.isValid() || v.isNull();
}

QString PagedRows::text(int row, int column) const
{
    const QVariant v = value(row, column);
    if (!v.isValid() || v.isNull())
        return QString();
    // Blobs are decoded as UTF-8 instead of going through QVariant's own string conversion.
    if (v.typeId() == QMetaType::QByteArray)
        return QString::fromUtf8(v.toByteArray());
    return v.toString();
}

int PagedRows::rowForDate(const QDate& day) const
{
    if (m_times.empty() || !day.isValid())
        return -1;
    // QDateTime built from a date and a time uses local time, so this is the start of the day
    // locally.
    const std::int64_t start = QDateTime(day, QTime(0, 0)).toSecsSinceEpoch();
    int after = -1, before = -1;
    // Times need not be sorted, so every row is scanned: it takes the earliest row at or after the
    // start, or else the latest row before it. With times 100, 500 and 300 and a start of 250, the
    // row holding 300 is chosen.
    for (int row = 0; row < rowCount(); ++row) {
        const std::int64_t t = m_times[std::size_t(row)];
        if (t >= start) {
            if (after < 0 || t < m_times[std::size_t(after)])
                after = row;
        } else if (before < 0 || t > m_times[std::size_t(before)]) {
            before = row;
        }
    }
    return after >= 0 ? after : before;
}

std::vector<int> PagedRows::rowsWhere(const QString& condition, const QVariantList& values) const
{
    std::vector<int> rows;
    if (!m_db || m_locators.empty())
        return rows;
    // The condition's own "?"s are numbered past the result's bound values.
    QString numbered;
    int next = 1;
    // Each "?" becomes the next free number: with two bound values, "type=? and flag=?" becomes
    // "type=?3 and flag=?4", matching where prepareBound puts the values.
    for (const QChar c : condition) {
        if (c == QLatin1Char('?'))
            numbered += nextParameter(m_bound, next++);
        else
            numbered += c;
    }
    QString failure;
    sqlite3_stmt* stmt =
        prepareBound(m_db, QStringLiteral("select loc0 from (%1) where %2").arg(m_sql, numbered), m_bound, values, &failure);
    // A condition that fails to prepare gives no rows and does not mark the result stale.
    if (!stmt)
        return rows;
    std::unordered_set<std::int64_t> wanted;
    while (sqlite3_step(stmt) == SQLITE_ROW)
        wanted.insert(sqlite3_column_int64(stmt, 0));
    sqlite3_finalize(stmt);
    // Matches are reported as row numbers in the result's order, including every row that holds a
    // matched locator; an empty match set skips the scan.
    for (int row = 0; row < rowCount() && !wanted.empty(); ++row)
        if (wanted.count(m_locators[std::size_t(row)]))
            rows.push_back(row);
    return rows;
}

}  // namespace store
