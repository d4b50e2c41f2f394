#pragma once
// A table model over a named query's result. Item i of a view shows the first result column
// whose name is among the item's candidate names; cells are converted to text only when a
// view asks for them, so a million-row result shows at once. A paged query's rows are
// fetched by the page as the view asks for them. The model resets whenever the query's
// result is replaced or emptied.
#include "core/GridColumns.h"

#include <QAbstractTableModel>
#include <QPointer>
#include <QStringList>

#include <vector>

namespace store {
class Query;
class ResultTable;
}  // namespace store

namespace app {

// Candidate result column names per view item.
using ItemFields = std::vector<QStringList>;

// One candidate per item: the table's own field names.
ItemFields itemFieldsOf(const core::ColumnTable& columns);

class QueryModel : public QAbstractTableModel {
    Q_OBJECT
public:
    QueryModel(const store::Query& query, ItemFields items, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    // Row counts of a paged result are known at once: nothing more to fetch.
    bool canFetchMore(const QModelIndex&) const override { return false; }
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    const store::ResultTable& result() const;
    // Result column shown by `item`, or -1 when the result has none of its names.
    int resultColumn(int item) const;

private:
    void queryAboutToChange();
    void queryChanged();
    void mapColumns();

    // Guarded: the window's queries go before its views when the window is destroyed,
    // and a view may still ask for its row count then.
    QPointer<const store::Query> m_query;
    ItemFields m_items;
    std::vector<int> m_resultColumn;
};

}  // namespace app
