#pragma once
// A query result read by the page as a view asks for rows, for conversations too large to
// hold. Opening reads two numbers per row, in the result's order: the row's locator (the
// statement's "loc0" column, a rowid that finds the row again in O(log n)) and its time.
// That gives the row count at once; a page of rows is then fetched by its locators, so a
// row far down costs no more than the first one. Only a few pages are kept.
#include <QDate>
#include <QStringList>
#include <QVariant>
#include <QVariantList>

#include <cstdint>
#include <functional>
#include <unordered_map>
#include <vector>

struct sqlite3;

namespace store {

class PagedRows {
public:
    static constexpr int kPageRows = 128;
    static constexpr int kKeptPages = 16;

    // Reads the locators and times of `sql`'s rows (it must have a "loc0" column and the
    // column `timeColumn`). False with the engine's text in *error on failure; the rows are
    // then empty.
    bool open(sqlite3* db, const QString& sql, const QVariantList& bound, const QString& timeColumn, QString* error);
    void clear();

    int rowCount() const { return int(m_locators.size()); }
    int columnCount() const { return int(m_names.size()); }
    const QStringList& columnNames() const { return m_names; }
    int columnIndex(const QString& name) const;  // first match without regard to case; -1 if none

    bool isNull(int row, int column) const;
    QVariant value(int row, int column) const;  // fetches the row's page when it is not kept
    QString text(int row, int column) const;    // the value as text ("" for null)
    std::int64_t timeAt(int row) const { return m_times[std::size_t(row)]; }

    // The first message on or after `day` in local time, or the last one before it when none
    // is; the earliest such message when several are, first in the rows' order on equal
    // times. -1 for no rows.
    int rowForDate(const QDate& day) const;
    // Rows of the result (ascending) whose values meet `condition`, an SQL expression over
    // the result's columns with `values` bound to its "?"s.
    std::vector<int> rowsWhere(const QString& condition, const QVariantList& values) const;

    // Pages kept now, and fetches so far: what a test or benchmark looks at.
    int keptPages() const { return int(m_pages.size()); }
    int fetches() const { return m_fetches; }

    // Called once when a fetch finds the rows no longer match what open() read (the file
    // changed under the connection): the owner reopens. Rows not found read as empty.
    std::function<void()> onStale;

private:
    struct Page {
        std::vector<QVariant> cells;  // kPageRows × columnCount
        std::uint64_t lastUse = 0;
    };
    const Page* page(int row) const;
    void fetch(int pageNumber, Page& into) const;
    void markStale() const;

    sqlite3* m_db = nullptr;
    QString m_sql;
    QVariantList m_bound;
    QStringList m_names;
    int m_locatorColumn = -1;
    int m_timeColumn = -1;
    std::vector<std::int64_t> m_locators;
    std::vector<std::int64_t> m_times;
    mutable std::unordered_map<int, Page> m_pages;
    mutable std::uint64_t m_useClock = 0;
    mutable int m_fetches = 0;
    mutable bool m_stale = false;
};

}  // namespace store
