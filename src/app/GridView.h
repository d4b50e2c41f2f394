#pragma once
// A read-only grid laid out by a column table: captions, widths stretched to the view's
// width, hidden columns, fonts and alignment per column, and a text shown when it has no
// rows. Its rows come from any model whose columns are in the table's item order; until
// one is attached the grid is empty. Cells are drawn by GridCellDelegate (merged columns,
// several lines, the custom-draw hook); like a grid bound to a query, the grid focuses its
// first row whenever its rows are replaced.
#include "app/CustomDrawCell.h"
#include "core/GridColumns.h"

#include <QIdentityProxyModel>
#include <QTableView>

#include <vector>

class QStandardItemModel;

namespace app {

// Presents a source model under the captions, fonts and alignment of a column table, and
// makes every cell read-only.
class ColumnTableProxy : public QIdentityProxyModel {
    Q_OBJECT
public:
    explicit ColumnTableProxy(const core::ColumnTable& columns, QObject* parent = nullptr);

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    core::ColumnTable m_columns;
};

class GridView : public QTableView {
    Q_OBJECT
public:
    enum class Look {
        Messages,  // rows 28 high on RGB(245,245,245), selected row RGB(231,231,231)
        List,      // rows alternate white / RGB(245,245,245), selected row RGB(83,109,165), white text
    };

    explicit GridView(QWidget* parent = nullptr);

    // Lays the grid out by `columns` with `look`; `emptyText` shows when there are no rows.
    // The grid starts with no rows.
    void setup(const core::ColumnTable& columns, Look look, const QString& emptyText);

    // Shows the rows of `source`, whose column i is item i of the table; nullptr empties
    // the grid. The view does not take ownership.
    void attachModel(QAbstractItemModel* source);
    QAbstractItemModel* sourceModel() const;

    const core::ColumnTable& columns() const { return m_columns; }
    const QString& emptyText() const { return m_emptyText; }
    int rowCount() const;
    // Display text of item `item` in row `row`; empty outside the rows.
    QString displayText(int row, int item) const;

    // Shows or hides an item at run time (e.g. the group list's last-chat column).
    void setItemShown(int item, bool shown);
    bool isItemShown(int item) const;

    // The custom-draw handler, called for each cell before its text is drawn.
    void setCustomDrawCell(CustomDrawCellHandler handler) { m_customDrawCell = std::move(handler); }
    const CustomDrawCellHandler& customDrawCell() const { return m_customDrawCell; }

    // The focused row, or -1 when the grid has no rows.
    int focusedRow() const;
    // Focuses `row` and scrolls it into view (centred when `centre`).
    void focusRow(int row, bool centre = false);

signals:
    void keyReleased();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    void applyColumnVisibility();
    void focusFirstRow();
    void fitColumns();

    core::ColumnTable m_columns;
    std::vector<bool> m_shown;
    QString m_emptyText;
    ColumnTableProxy* m_proxy = nullptr;
    QStandardItemModel* m_noRows = nullptr;
    CustomDrawCellHandler m_customDrawCell;
    bool m_hasMergedColumns = false;
};

// The grid setup as a free function, for code that builds views by table.
void setupGridView(GridView* view, const core::ColumnTable& columns, GridView::Look look, const QString& emptyText);

}  // namespace app
