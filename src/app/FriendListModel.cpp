/*
 * Serves friend rows from the contact cache as a flat three-column table, in the display role
 * only.
 */
#include "app/FriendListModel.h"

namespace app {

void FriendListModel::setRows(QVector<store::FriendRow> rows)
{
    // A full reset rather than row inserts, so every attached view re-reads all rows after the
    // swap.
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

// A valid parent gets zero rows so the table stays flat.
int FriendListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(m_rows.size()); }

int FriendListModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : 3; }

QVariant FriendListModel::data(const QModelIndex& index, int role) const
{
    // Other roles and rows past the end give an empty QVariant.
    if (role != Qt::DisplayRole || !index.isValid() || index.row() >= m_rows.size())
        return QVariant();
    const store::FriendRow& row = m_rows[index.row()];
    switch (index.column()) {
    case 0:
        return row.name;
    case 1:
        return row.date;
    case 2:
        return row.qq;
    default:
        return QVariant();
    }
}

}  // namespace app
