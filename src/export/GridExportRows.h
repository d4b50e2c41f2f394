#pragma once
// What a grid export writes: the visible columns of a message view (caption, result
// column, width) over a query's whole result, one row per result row in grid order. Both
// the spreadsheet and the web page writers read it.
#include "store/Database.h"

#include <QString>
#include <QStringList>
#include <QVariant>

#include <vector>

namespace exporting {

struct ExportColumn {
    QString caption;         // header text; empty when the column has none
    QString field;           // result column shown (matched without regard to case)
    int width = 0;           // width in the view, in pixels
    bool multiLine = false;  // long texts wrap onto several lines
    bool centred = false;
};

// The visible columns of a view's column table, in item order. Works on any table whose
// entries carry caption, field, width, hidden, multiLine and centred (the main window's
// column tables).
template <class ViewColumns> std::vector<ExportColumn> exportColumnsOf(const ViewColumns& view)
{
    std::vector<ExportColumn> out;
    for (const auto& c : view)
        if (!c.hidden)
            out.push_back({c.caption, c.field, c.width, c.multiLine, c.centred});
    return out;
}

class GridExportRows {
public:
    GridExportRows(std::vector<ExportColumn> columns, const store::ResultTable& result);

    // Fields of the columns that the result does not have (the export refuses then).
    const QStringList& missingFields() const { return m_missing; }

    int rowCount() const { return m_result.rowCount(); }
    int columnCount() const { return int(m_columns.size()); }
    const ExportColumn& column(int c) const { return m_columns[size_t(c)]; }

    // The cell's value (qint64, double, QString, QByteArray or null) and its text.
    QVariant value(int row, int c) const;
    QString text(int row, int c) const;

private:
    std::vector<ExportColumn> m_columns;
    std::vector<int> m_resultColumn;  // -1 when missing
    QStringList m_missing;
    const store::ResultTable& m_result;
};

}  // namespace exporting
