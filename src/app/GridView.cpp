/*
 * Implements the program's table view: a fixed-layout QTableView fed through ColumnTableProxy. The
 * proxy takes captions, alignment and fonts from a column table wherever the source model gives
 * none. setup must run first: it stores the columns, builds the proxy over an empty placeholder
 * model and picks the look. attachModel then swaps a real source in, or null to go back to the
 * placeholder. Column visibility lives in m_shown. A model reset, column insert, resize or
 * visibility change reruns the hide-and-fit pass, so the shown columns fill the viewport width.
 */
#include "app/GridView.h"

#include "app/AppLook.h"
#include "app/GridCellDelegate.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QPainter>
#include <QStandardItemModel>

#include <algorithm>

namespace app {
namespace {
constexpr int kMessageRowHeight = 28;
constexpr int kListRowHeight = 24;
constexpr int kHeaderHeight = 25;
constexpr int kWidthWhenNoneGiven = 60;

// Style sheets take the colour as text; for example, QColor(245,245,245) gives "rgb(245,245,245)".
QString rgb(const QColor& c) { return QStringLiteral("rgb(%1,%2,%3)").arg(c.red()).arg(c.green()).arg(c.blue()); }

QString lookSheet(GridView::Look look)
{
    // Message views get a grey background with black selected text; list views alternate white and
    // grey rows and select in blue with white text.
    if (look == GridView::Look::Messages)
        return QStringLiteral("QTableView { background-color: %1; selection-background-color: %2;"
                              " selection-color: black; gridline-color: %3; }")
            .arg(rgb(colours::messageRow()), rgb(colours::messageSelected()), rgb(colours::gridLine()));
    return QStringLiteral("QTableView { background-color: white; alternate-background-color: %1;"
                          " selection-background-color: %2; selection-color: white;"
                          " gridline-color: %3; }")
        .arg(rgb(colours::listAlternate()), rgb(colours::listSelected()), rgb(colours::gridLine()));
}
}  // namespace

ColumnTableProxy::ColumnTableProxy(const core::ColumnTable& columns, QObject* parent)
    : QIdentityProxyModel(parent),
      m_columns(columns)
{}

QVariant ColumnTableProxy::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Only sections inside the column table are overridden; any other section falls back to the
    // source's header.
    if (orientation == Qt::Horizontal && section >= 0 && section < int(m_columns.size())) {
        if (role == Qt::DisplayRole)
            return m_columns[size_t(section)].caption;
        if (role == Qt::TextAlignmentRole)
            return int(Qt::AlignCenter);
    }
    return QIdentityProxyModel::headerData(section, orientation, role);
}

QVariant ColumnTableProxy::data(const QModelIndex& index, int role) const
{
    QVariant value = QIdentityProxyModel::data(index, role);
    // Source values win: the column table fills alignment and font only when the source returns
    // nothing for that role.
    if (value.isValid() || !index.isValid() || index.column() >= int(m_columns.size()))
        return value;
    const core::GridColumn& column = m_columns[size_t(index.column())];
    if (role == Qt::TextAlignmentRole)
        return int(column.centred ? Qt::AlignCenter : (Qt::AlignLeft | Qt::AlignVCenter));
    // recordFont picks 14-pixel text over 12, bold in either size when the column asks for it.
    if (role == Qt::FontRole && (column.recordFont || column.bold))
        return column.recordFont ? uiFont(14, column.bold) : uiFont(12, column.bold);
    return value;
}

Qt::ItemFlags ColumnTableProxy::flags(const QModelIndex& index) const
{
    // Editing is stripped at the proxy as well, so no source model can make a cell editable.
    return QIdentityProxyModel::flags(index) & ~Qt::ItemIsEditable;
}

GridView::GridView(QWidget* parent) : QTableView(parent)
{
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSortingEnabled(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWordWrap(true);
    verticalHeader()->hide();
    // Fixed sections keep every row at the look's default height.
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    horizontalHeader()->setSectionsMovable(false);
    horizontalHeader()->setSectionsClickable(false);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setFixedHeight(kHeaderHeight);
    setItemDelegate(new GridCellDelegate(this));
}

void GridView::setup(const core::ColumnTable& columns, Look look, const QString& emptyText)
{
    m_columns = columns;
    m_shown.assign(columns.size(), true);
    // Visibility starts from each column's hidden flag; setItemShown changes it later.
    for (size_t i = 0; i < columns.size(); ++i)
        m_shown[i] = !columns[i].hidden;
    m_emptyText = emptyText;

    // Calling setup again deletes the previous proxy and placeholder; an attached source model is
    // not owned here and is not deleted.
    delete m_proxy;
    delete m_noRows;
    // The placeholder has the table's column count, so the headers show before any data arrives.
    m_noRows = new QStandardItemModel(0, int(columns.size()), this);
    m_proxy = new ColumnTableProxy(columns, this);
    m_proxy->setSourceModel(m_noRows);
    setModel(m_proxy);
    // A reset forgets hidden sections and widths; lay the columns out again after it.
    connect(m_proxy, &QAbstractItemModel::modelReset, this, &GridView::applyColumnVisibility);
    connect(m_proxy, &QAbstractItemModel::columnsInserted, this, &GridView::applyColumnVisibility);
    // After any reset the current cell goes back to the first row.
    connect(m_proxy, &QAbstractItemModel::modelReset, this, &GridView::focusFirstRow);

    verticalHeader()->setDefaultSectionSize(look == Look::Messages ? kMessageRowHeight : kListRowHeight);
    setAlternatingRowColors(look == Look::List);
    // Merged columns draw their own grid lines (GridCellDelegate), leaving out those inside a run.
    m_hasMergedColumns =
        std::any_of(columns.begin(), columns.end(), [](const core::GridColumn& c) { return c.merged; });
    setShowGrid(!m_hasMergedColumns);
    setStyleSheet(lookSheet(look));
    applyColumnVisibility();
}

void GridView::attachModel(QAbstractItemModel* source)
{
    if (!m_proxy)
        return;
    // Null reattaches the placeholder, and sourceModel() then reports null again.
    m_proxy->setSourceModel(source ? source : m_noRows);
    applyColumnVisibility();
    focusFirstRow();
    viewport()->update();
}

QAbstractItemModel* GridView::sourceModel() const
{
    if (!m_proxy || m_proxy->sourceModel() == m_noRows)
        return nullptr;
    return m_proxy->sourceModel();
}

int GridView::rowCount() const { return model() ? model()->rowCount() : 0; }

QString GridView::displayText(int row, int item) const
{
    // Any out-of-range row or item gives an empty string rather than an invalid index.
    if (!model() || row < 0 || row >= model()->rowCount() || item < 0 || item >= model()->columnCount())
        return QString();
    return model()->index(row, item).data(Qt::DisplayRole).toString();
}

void GridView::setItemShown(int item, bool shown)
{
    if (item < 0 || item >= int(m_shown.size()))
        return;
    m_shown[size_t(item)] = shown;
    applyColumnVisibility();
}

bool GridView::isItemShown(int item) const { return item >= 0 && item < int(m_shown.size()) && m_shown[size_t(item)]; }

void GridView::applyColumnVisibility()
{
    // Counts the model's columns, not the table's, so a model with extra columns hides them,
    // because isItemShown is false past m_shown's end.
    const int count = model() ? model()->columnCount() : 0;
    for (int i = 0; i < count; ++i)
        setColumnHidden(i, !isItemShown(i));
    fitColumns();
}

// Stretches the shown columns over the viewport in proportion to their design widths.
void GridView::fitColumns()
{
    const int available = viewport()->width();
    if (available <= 0 || !model())
        return;
    std::vector<int> shown;
    int total = 0;
    // Columns past the column table's end get no width from the fit.
    for (int i = 0; i < model()->columnCount() && i < int(m_columns.size()); ++i) {
        if (!isItemShown(i))
            continue;
        shown.push_back(i);
        // A column without a design width counts as 60.
        total += m_columns[size_t(i)].width > 0 ? m_columns[size_t(i)].width : kWidthWhenNoneGiven;
    }
    int used = 0;
    for (size_t k = 0; k < shown.size(); ++k) {
        const int i = shown[k];
        const int design = m_columns[size_t(i)].width > 0 ? m_columns[size_t(i)].width : kWidthWhenNoneGiven;
        // Each column gets its share rounded down and the last takes what is left, so the widths
        // add up to the viewport exactly. For example, 500 pixels over design widths 100, 60 and
        // 140 (300 in total) gives 166, 100 and 234.
        const int width = (k + 1 == shown.size()) ? available - used : available * design / total;
        setColumnWidth(i, width);
        used += width;
    }
}

void GridView::paintEvent(QPaintEvent* event)
{
    QTableView::paintEvent(event);
    // The hint is drawn only when there are no rows and the hint text is not empty, on top of what
    // the base class painted.
    if (m_emptyText.isEmpty() || rowCount() > 0)
        return;
    QPainter painter(viewport());
    painter.setPen(colours::hintGrey());
    painter.setFont(uiFont(12));
    const QRect area = viewport()->rect().adjusted(4, 12, -4, 0);
    painter.drawText(area, Qt::AlignHCenter | Qt::AlignTop, m_emptyText);
}

int GridView::focusedRow() const
{
    if (rowCount() == 0)
        return -1;
    const QModelIndex current = currentIndex();
    // With rows but no current index, row 0 counts as focused.
    return current.isValid() ? current.row() : 0;
}

void GridView::focusRow(int row, bool centre)
{
    if (row < 0 || row >= rowCount())
        return;
    int item = 0;
    // The current cell goes on the first shown column, or on the last column when all of them are
    // hidden.
    while (item < model()->columnCount() - 1 && isColumnHidden(item))
        ++item;
    const QModelIndex index = model()->index(row, item);
    setCurrentIndex(index);
    scrollTo(index, centre ? QAbstractItemView::PositionAtCenter : QAbstractItemView::EnsureVisible);
}

void GridView::focusFirstRow()
{
    if (rowCount() > 0)
        focusRow(0);
}

void GridView::keyReleaseEvent(QKeyEvent* event)
{
    QTableView::keyReleaseEvent(event);
    // Auto-repeat releases are skipped, so holding a key emits keyReleased once, on the real
    // release.
    if (!event->isAutoRepeat())
        emit keyReleased();
}

void GridView::scrollContentsBy(int dx, int dy)
{
    QTableView::scrollContentsBy(dx, dy);
    // A merged run shows its text on the top row shown, which changes with every scroll.
    if (m_hasMergedColumns && dy != 0)
        viewport()->update();
}

void GridView::resizeEvent(QResizeEvent* event)
{
    QTableView::resizeEvent(event);
    // The fit runs after the base class has resized the viewport, since it reads
    // viewport()->width().
    fitColumns();
}

void setupGridView(GridView* view, const core::ColumnTable& columns, GridView::Look look, const QString& emptyText)
{
    view->setup(columns, look, emptyText);
}

}  // namespace app
