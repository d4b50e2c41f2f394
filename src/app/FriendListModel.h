#pragma once
// The friend list's own rows (it is not bound to a query): item 0 the name, item 1 the last
// chat, item 2 the QQ number, as read from the contact list cache.
#include "store/ContactCache.h"

#include <QAbstractTableModel>
#include <QVector>

namespace app {

class FriendListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;

    // Replaces every row; an empty vector empties the list.
    void setRows(QVector<store::FriendRow> rows);
    const QVector<store::FriendRow>& rows() const { return m_rows; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    QVector<store::FriendRow> m_rows;
};

}  // namespace app
