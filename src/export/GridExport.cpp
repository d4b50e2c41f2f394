/*
 * Writes a query result to an .xls or .htm file. GridExportRows maps each column to a result
 * field, and any missing field stops the export before a file is opened. A QSaveFile stages the
 * output, HtmlGridWriter or XlsWriter fills it, and platform::commitSaveFile puts it in place.
 * Each failure returns false and sets *error only when error is non-null.
 */
#include "export/GridExport.h"

#include "export/HtmlGridWriter.h"
#include "export/XlsWriter.h"
#include "core/GridColumns.h"
#include "platform/SaveFile.h"

#include <QFileInfo>
#include <QSaveFile>

namespace exporting {

QString nothingToExportMessage() { return QStringLiteral("没有东西可以导出！"); }

GridFileKind gridFileKindForName(const QString& fileName)
{
    // suffix() is the text after the last dot: "a.tar.HTML" gives Htm, while "report" or "a.txt"
    // gives Xls.
    const QString suffix = QFileInfo(fileName).suffix();
    if (suffix.compare(QLatin1String("htm"), Qt::CaseInsensitive) == 0
        || suffix.compare(QLatin1String("html"), Qt::CaseInsensitive) == 0)
        return GridFileKind::Htm;
    return GridFileKind::Xls;
}

std::vector<ExportColumn> friendMessageExportColumns() { return exportColumnsOf(core::friendMessageColumns()); }

bool exportGrid(const store::ResultTable& result, const QString& fileName, GridFileKind kind, QString* error)
{
    return exportGrid(friendMessageExportColumns(), result, fileName, kind, error);
}

bool exportGrid(const std::vector<ExportColumn>& columns, const store::ResultTable& result, const QString& fileName,
                GridFileKind kind, QString* error)
{
    const GridExportRows rows(columns, result);
    // Checked before the QSaveFile exists, so the disk is not touched for a mismatched column set.
    if (!rows.missingFields().isEmpty()) {
        if (error)
            *error = QStringLiteral("查询结果中没有这些列：") + rows.missingFields().join(QLatin1String(", "));
        return false;
    }
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly)) {
        if (error)
            *error = fileName + QStringLiteral("：") + file.errorString();
        return false;
    }
    bool written = false;
    QString writerError;
    if (kind == GridFileKind::Htm) {
        HtmlGridWriter writer;
        // completeBaseName drops only the last suffix: "chat.2020.htm" gives "chat.2020".
        written = writer.write(rows, QFileInfo(fileName).completeBaseName(), &file);
        writerError = writer.errorString();
    } else {
        XlsWriter writer;
        written = writer.write(rows, &file);
        writerError = writer.errorString();
    }
    if (!written) {
        // Discards the staged data, so a file already at fileName is left unchanged.
        file.cancelWriting();
        if (error)
            *error = fileName + QStringLiteral("：") + writerError;
        return false;
    }
    // The writers can succeed and the commit still fail; that case is reported with the file's own
    // error text.
    if (!platform::commitSaveFile(file)) {
        if (error)
            *error = fileName + QStringLiteral("：") + file.errorString();
        return false;
    }
    return true;
}

}  // namespace exporting
