/*
 * Looks up each column's field in the result once, so that value and text fetch by stored index.
 * Unknown fields are stored as −1 and collected in m_missing.
 */
#include "export/GridExportRows.h"

namespace exporting {

GridExportRows::GridExportRows(std::vector<ExportColumn> columns, const store::ResultTable& result)
    : m_columns(std::move(columns)),
      m_result(result)
{
    for (const ExportColumn& c : m_columns) {
        const int index = result.columnIndex(c.field);
        m_resultColumn.push_back(index);
        if (index < 0)
            m_missing << c.field;
    }
}

QVariant GridExportRows::value(int row, int c) const
{
    // c must be a valid column; a missing field yields a null value.
    const int index = m_resultColumn[size_t(c)];
    return index < 0 ? QVariant() : m_result.value(row, index);
}

QString GridExportRows::text(int row, int c) const
{
    const int index = m_resultColumn[size_t(c)];
    return index < 0 ? QString() : m_result.text(row, index);
}

}  // namespace exporting
