#include "app/GridCellDelegate.h"

#include "app/AppLook.h"
#include "app/GridView.h"

#include <QApplication>
#include <QPainter>
#include <QTextLayout>

#include <vector>

namespace app {
namespace {
constexpr int kTextPadding = 4;

QString cellText(const QModelIndex& index) { return index.data(Qt::DisplayRole).toString(); }

// The first row shown whole at the top of the view (the top row when it is cut off).
int firstWholeRow(const GridView* view)
{
    const int top = view->rowAt(0);
    if (top < 0)
        return 0;
    if (view->rowViewportPosition(top) < 0 && top + 1 < view->model()->rowCount())
        return top + 1;
    return top;
}

// Lays `text` out in `rect`, wrapped at the rect's width, as many lines as fit; the last
// line shown ends in an ellipsis when more text follows.
void drawLines(QPainter* painter, const QRect& rect, QString text, const QFont& font, Qt::Alignment align)
{
    text.replace(QLatin1Char('\n'), QChar::LineSeparator);
    text.remove(QLatin1Char('\r'));
    const QFontMetrics metrics(font);
    const int fit = std::max(1, rect.height() / metrics.lineSpacing());
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    std::vector<std::pair<int, int>> lines;  // start and length in `text`
    bool more = false;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        if (int(lines.size()) == fit) {
            more = true;
            break;
        }
        line.setLineWidth(rect.width());
        lines.emplace_back(line.textStart(), line.textLength());
    }
    layout.endLayout();

    const int height = int(lines.size()) * metrics.lineSpacing();
    int y = (align & Qt::AlignVCenter) ? rect.top() + (rect.height() - height) / 2 : rect.top();
    for (size_t i = 0; i < lines.size(); ++i) {
        QString shown = text.mid(lines[i].first, lines[i].second).remove(QChar::LineSeparator);
        if (more && i + 1 == lines.size())
            shown += QStringLiteral("\u2026");
        const QRect lineRect(rect.left(), y, rect.width(), metrics.lineSpacing());
        painter->drawText(lineRect, int(align & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter,
                          metrics.elidedText(shown, Qt::ElideRight, rect.width()));
        y += metrics.lineSpacing();
    }
}
}  // namespace

MergedRun mergedRunAt(int row, int rowCount, const std::function<QString(int)>& textAt)
{
    MergedRun run;
    if (row < 0 || row >= rowCount)
        return run;
    const QString text = textAt(row);
    run.first = row == 0 || textAt(row - 1) != text;
    run.last = row + 1 >= rowCount || textAt(row + 1) != text;
    return run;
}

void GridCellDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    const QString text = opt.text;
    opt.text.clear();
    opt.state &= ~QStyle::State_HasFocus;
    const QWidget* widget = opt.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);

    auto* view = qobject_cast<GridView*>(const_cast<QWidget*>(widget));
    const int item = index.column();
    const bool known = view && item >= 0 && item < int(view->columns().size());
    const core::GridColumn column = known ? view->columns()[size_t(item)] : core::GridColumn();
    const QAbstractItemModel* model = index.model();

    MergedRun run;
    if (column.merged) {
        run = mergedRunAt(index.row(), model->rowCount(),
                          [&](int r) { return r == index.row() ? text : cellText(model->index(r, item)); });
    }
    bool drawText = true;
    if (column.merged) {
        // A run's label goes on its first row, or on the first row shown whole when the run
        // begins above it; a run that ends on a row cut off at the top keeps it there.
        const int row = index.row();
        const int firstWhole = view ? firstWholeRow(view) : 0;
        if (row == firstWhole)
            drawText = true;
        else if (row > firstWhole)
            drawText = run.first;
        else
            drawText = run.last;
    }

    if (drawText && !text.isEmpty()) {
        const bool selected = opt.state & QStyle::State_Selected;
        CustomDrawCell cell;
        cell.row = index.row();
        cell.item = item;
        cell.caption = column.caption;
        cell.textColour = opt.palette.color(QPalette::Normal, selected ? QPalette::HighlightedText : QPalette::Text);
        if (view && view->customDrawCell())
            view->customDrawCell()(view, cell);
        painter->save();
        painter->setClipRect(opt.rect);
        painter->setPen(cell.textColour);
        painter->setFont(opt.font);
        const QRect area = opt.rect.adjusted(kTextPadding, 1, -kTextPadding, -1);
        if (column.multiLine)
            drawLines(painter, area, text, opt.font, opt.displayAlignment);
        else
            painter->drawText(
                area, int(opt.displayAlignment),
                QFontMetrics(opt.font).elidedText(QString(text).replace(QLatin1Char('\n'), QLatin1Char(' ')),
                                                  Qt::ElideRight, area.width()));
        painter->restore();
    }

    // The view draws no grid of its own when it has merged columns: each cell draws its
    // right edge, and its bottom edge unless the run goes on below it.
    if (view && !view->showGrid()) {
        painter->save();
        painter->setPen(colours::gridLine());
        painter->drawLine(opt.rect.topRight(), opt.rect.bottomRight());
        if (run.last)
            painter->drawLine(opt.rect.bottomLeft(), opt.rect.bottomRight());
        painter->restore();
    }
}

}  // namespace app
