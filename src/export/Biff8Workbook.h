#pragma once
// The "Workbook" stream of an Excel 97-2003 (BIFF8) file built from grid rows: a header row
// of captions, then one row per grid row. A sheet holds at most 65,536 rows, so a longer
// grid continues on further sheets ("Sheet2" …), each starting with the header row again.
#include "export/GridExportRows.h"

#include <QByteArray>
#include <QString>

namespace exporting::biff {

constexpr int kMaxCellChars = 32767;         // the most a cell can hold
constexpr int kMaxDataRowsPerSheet = 65535;  // 65,536 rows less the header row
constexpr int kMaxColumns = 256;

// A cell text as the spreadsheet keeps it: cut to kMaxCellChars characters, never in the
// middle of a surrogate pair.
QString cellTextForSheet(const QString& text);

// Number of sheets the grid needs (at least one).
int sheetCountFor(int dataRows);

// The whole stream. The caller checks rows.columnCount() <= kMaxColumns.
QByteArray buildWorkbookStream(const GridExportRows& rows);

}  // namespace exporting::biff
