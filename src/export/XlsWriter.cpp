/*
 * Checks the column limit before any workbook bytes are built, so a grid that is too wide never
 * touches the device. `m_error` is cleared first, so it only describes this call.
 */
#include "export/XlsWriter.h"

#include "export/Biff8Workbook.h"
#include "export/CompoundFile.h"

namespace exporting {

bool XlsWriter::write(const GridExportRows& rows, QIODevice* device)
{
    m_error.clear();
    if (rows.columnCount() > biff::kMaxColumns) {
        m_error =
            QStringLiteral("表格有 %1 列，Excel 文件最多只能有 %2 列").arg(rows.columnCount()).arg(biff::kMaxColumns);
        return false;
    }
    return ole::writeSingleStreamFile(device, QStringLiteral("Workbook"), biff::buildWorkbookStream(rows), &m_error);
}

}  // namespace exporting
