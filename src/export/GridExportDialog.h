#pragma once
// The main window's "导出" (cxButton1Click): refuses an empty conversation, asks for the
// file with the save dialog, and writes the spreadsheet or the web page by the filter the
// user left selected.
#include "store/Database.h"

#include <QString>

class QWidget;

namespace exporting {

// The save dialog's memory between runs, kept by the main window.
struct GridExportDialogState {
    QString defaultExtension = QStringLiteral(".xls");  // given to the next run of the dialog
    QString selectedFilter;                             // filter in force when it last closed
};

// "Excel文件 (*.xls)" and "Html文件 (*.htm)", in that order (filter 1 and filter 2).
QString gridExportFilters();

// Runs the whole export of the friend message view, whose query result (UniQ1's) is
// `result`: "没有东西可以导出！" when it has no rows; the save dialog
// (which adds the default extension to a name typed without one); then the spreadsheet
// for filter 1, the web page for filter 2. The default extension for the next run becomes
// ".xls" or ".htm" accordingly. A failed write is shown as an error box. Returns true when
// a file was written.
bool runGridExport(QWidget* parent, const store::ResultTable& result, GridExportDialogState& state);

}  // namespace exporting
