#pragma once
// The grid export: the friend message view's visible columns over its whole result, saved
// as a spreadsheet (.xls) or a single web page (.htm). The main window's "导出" and
// `chatvane-cli export-grid` both end here.
#include "export/GridExportRows.h"
#include "store/Database.h"

#include <QString>

#include <vector>

namespace exporting {

enum class GridFileKind { Xls, Htm };

// The refusal for a conversation with no rows, from the windows and the command line alike.
QString nothingToExportMessage();

// The kind a file name asks for: ".htm" or ".html" (any case) is a web page, anything
// else a spreadsheet.
GridFileKind gridFileKindForName(const QString& fileName);

// The friend message view's visible columns: "类型", (none), "内容", "发送时间".
std::vector<ExportColumn> friendMessageExportColumns();

// Writes `result` under the view's visible `columns` to `fileName`. The file appears
// complete or not at all (an existing file stays as it was on failure). Returns false with
// *error set when a column is missing from the result or the file cannot be written.
bool exportGrid(const std::vector<ExportColumn>& columns, const store::ResultTable& result, const QString& fileName,
                GridFileKind kind, QString* error);

// The same for the friend message view, the one grid the program exports: `result` is
// that view's query result (UniQ1's).
bool exportGrid(const store::ResultTable& result, const QString& fileName, GridFileKind kind, QString* error);

}  // namespace exporting
