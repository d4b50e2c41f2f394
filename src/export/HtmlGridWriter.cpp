/*
 * Writes grid rows to a device as one HTML page. The page has a head with fixed styles and
 * per-column rules, a colgroup of widths, a caption row, then one escaped cell for each row and
 * column. Text gathers in a QString chunk; put() encodes it as UTF-8 and writes it every 256 rows
 * and once more at the end. A failed write stops the page early and leaves its reason in
 * errorString().
 */
#include "export/HtmlGridWriter.h"

#include "export/HtmlText.h"

#include <QIODevice>

namespace exporting {
namespace {

const char kPageStart[] =
    "<!DOCTYPE html>\n"
    "<html>\n<head>\n<meta charset=\"utf-8\"/>\n<title>%1</title>\n"
    "<style>\n"
    "body{font-family:\"Microsoft YaHei\",\"微软雅黑\",\"Noto Sans CJK SC\",sans-serif;font-size:14px;margin:8px}\n"
    "table{border-collapse:collapse}\n"
    "th,td{border:1px solid #c8c8c8;padding:4px 6px;vertical-align:top;white-space:pre}\n"
    "th{background:#e7e7e7;font-weight:bold;text-align:center}\n"
    "tbody tr{background:#f5f5f5}\n";
const char kPageHeadEnd[] = "</style>\n</head>\n<body>\n<table>\n";

constexpr int kRowsPerWrite = 256;

}  // namespace

bool HtmlGridWriter::put(QIODevice* device, const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    // A short write counts as a failure, and the device's error text is kept for errorString().
    if (device->write(bytes) == bytes.size())
        return true;
    m_error = device->errorString();
    return false;
}

bool HtmlGridWriter::write(const GridExportRows& rows, const QString& title, QIODevice* device)
{
    // Cleared first so that errorString() describes only this write.
    m_error.clear();
    QString chunk = QString::fromUtf8(kPageStart).arg(htmlEscape(title));
    // Column looks as in the view: long texts wrap in several-line columns, others keep
    // to one line; some are centred.
    for (int c = 0; c < rows.columnCount(); ++c) {
        // nth-child counts from 1, so column 0 gets the rule for nth-child(1).
        if (rows.column(c).multiLine)
            chunk += QStringLiteral("td:nth-child(%1){white-space:pre-wrap;overflow-wrap:anywhere}\n").arg(c + 1);
        if (rows.column(c).centred)
            chunk += QStringLiteral("td:nth-child(%1){text-align:center}\n").arg(c + 1);
    }
    chunk += QLatin1String(kPageHeadEnd);
    chunk += QLatin1String("<colgroup>");
    for (int c = 0; c < rows.columnCount(); ++c)
        chunk += QStringLiteral("<col style=\"width:%1px\"/>").arg(qMax(rows.column(c).width, 8));
    chunk += QLatin1String("</colgroup>\n<thead><tr>");
    for (int c = 0; c < rows.columnCount(); ++c)
        chunk += QLatin1String("<th>") + htmlEscape(rows.column(c).caption) + QLatin1String("</th>");
    chunk += QLatin1String("</tr></thead>\n<tbody>\n");

    for (int r = 0; r < rows.rowCount(); ++r) {
        chunk += QLatin1String("<tr>");
        for (int c = 0; c < rows.columnCount(); ++c)
            chunk += QLatin1String("<td>") + htmlEscape(rows.text(r, c)) + QLatin1String("</td>");
        chunk += QLatin1String("</tr>\n");
        // With 600 rows the chunk is written after rows 256 and 512. The last 88 rows go out
        // together with the closing tags.
        if ((r + 1) % kRowsPerWrite == 0) {
            if (!put(device, chunk))
                return false;
            chunk.clear();
        }
    }
    chunk += QLatin1String("</tbody>\n</table>\n</body>\n</html>\n");
    return put(device, chunk);
}

}  // namespace exporting
