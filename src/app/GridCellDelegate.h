#pragma once
// Draws the cells of a GridView: the background and selection by the view's look, the text
// in the column's font, alignment and colour (after the view's custom-draw handler), several
// lines where the column allows them, and merged columns. A merged column draws a run of
// equal adjacent cells as one: the text on the run's first row (or on the first row shown
// whole, so a long run scrolled part way never loses its label) and no grid line between the
// run's rows. Runs are found from the two neighbours while painting, so the cost per cell
// does not grow with the rows.
#include <QStyledItemDelegate>

#include <functional>

namespace app {

// Where a row lies within its run of equal cells.
struct MergedRun {
    bool first = true;  // no equal cell above
    bool last = true;   // no equal cell below
};

// `textAt(r)` gives the cell text of row r of the column, 0 <= r < rowCount.
MergedRun mergedRunAt(int row, int rowCount, const std::function<QString(int)>& textAt);

class GridCellDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

}  // namespace app
