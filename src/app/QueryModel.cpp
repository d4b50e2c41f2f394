/*
 * Builds the view-item candidate lists and implements QueryModel. The constructor subscribes to
 * the query's aboutToChange and changed signals, which bracket a model reset. Each reset rebuilds
 * the item-to-result-column map once. rowCount and data then read either the query's paged rows or
 * its whole result table, checking isPaged on every call. Both go through that map, so an item
 * with no matching column shows empty cells.
 */
#include "app/QueryModel.h"

#include "store/Database.h"

namespace app {

// Each table column becomes an item whose only candidate is its own field name. Item i therefore
// shows the result column named columns[i].field, or nothing.
ItemFields itemFieldsOf(const core::ColumnTable& columns)
{
    ItemFields items;
    items.reserve(columns.size());
    for (const core::GridColumn& c : columns)
        items.push_back(QStringList{c.field});
    return items;
}

QueryModel::QueryModel(const store::Query& query, ItemFields items, QObject* parent)
    : QAbstractTableModel(parent),
      m_query(&query),
      m_items(std::move(items))
{
    connect(&query, &store::Query::aboutToChange, this, &QueryModel::queryAboutToChange);
    connect(&query, &store::Query::changed, this, &QueryModel::queryChanged);
    // Mapping here covers a query that already holds a result before the model exists.
    mapColumns();
}

// The reset begins before the result is replaced and ends only after mapColumns. Views never pair
// the old map with the new result.
void QueryModel::queryAboutToChange() { beginResetModel(); }

void QueryModel::queryChanged()
{
    mapColumns();
    endResetModel();
}

// Per item, not per row: a reset costs the same for ten rows and for a million.
void QueryModel::mapColumns()
{
    const store::ResultTable& table = result();
    const bool paged = m_query && m_query->isPaged();
    m_resultColumn.assign(m_items.size(), -1);
    for (size_t i = 0; i < m_items.size(); ++i) {
        for (const QString& name : m_items[i]) {
            // The first candidate found wins. For candidates {"a","b"} where only "b" exists, at
            // column 3, the item maps to 3. When none is found the entry stays -1.
            const int column = paged ? m_query->pages().columnIndex(name) : table.columnIndex(name);
            if (column >= 0) {
                m_resultColumn[i] = column;
                break;
            }
        }
    }
}

int QueryModel::rowCount(const QModelIndex& parent) const
{
    // The model is flat: a child index has no rows.
    if (parent.isValid())
        return 0;
    return m_query && m_query->isPaged() ? m_query->pages().rowCount() : result().rowCount();
}

int QueryModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(m_items.size()); }

QVariant QueryModel::data(const QModelIndex& index, int role) const
{
    if (role != Qt::DisplayRole || !index.isValid())
        return QVariant();
    const int column = resultColumn(index.column());
    if (column < 0)
        return QVariant();
    if (m_query && m_query->isPaged()) {
        const store::PagedRows& rows = m_query->pages();
        const QVariant value = rows.value(index.row(), column);
        // An invalid or null paged value shows as an empty cell instead of being turned into text.
        if (!value.isValid() || value.isNull())
            return QVariant();
        return rows.text(index.row(), column);
    }
    const store::ResultTable& table = result();
    if (table.isNull(index.row(), column))
        return QVariant();
    return table.text(index.row(), column);
}

const store::ResultTable& QueryModel::result() const
{
    // Once the guarded query is gone, this empty table is returned, so rowCount and data give zero
    // rows.
    static const store::ResultTable empty;
    return m_query ? m_query->result() : empty;
}

int QueryModel::resultColumn(int item) const
{
    // Item numbers out of range give -1, the same as an unmapped item.
    return item >= 0 && item < int(m_resultColumn.size()) ? m_resultColumn[size_t(item)] : -1;
}

}  // namespace app
