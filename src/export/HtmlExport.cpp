#include "export/HtmlExport.h"

#include "app/Settings.h"
#include "app/Version.h"
#include "export/ExportMedia.h"
#include "export/HtmlExportPage.h"
#include "online/Http.h"
#include "online/ServerList.h"
#include "platform/EventPump.h"
#include "platform/SaveFile.h"

#include <QSaveFile>

namespace exporting {
namespace {

void say(const HtmlExportProgress& progress, const QString& text)
{
    if (progress.busyText)
        progress.busyText(text);
}

// Column indexes of the fields a row needs, looked up once.
struct RowColumns {
    explicit RowColumns(const store::ResultTable& t)
        : flag0(t.columnIndex(QStringLiteral("flag0"))),
          mes0(t.columnIndex(QStringLiteral("mes0"))),
          time0(t.columnIndex(QStringLiteral("time0"))),
          content(t.columnIndex(QStringLiteral("content"))),
          type(t.columnIndex(QStringLiteral("type")))
    {
    }
    MessageFields at(const store::ResultTable& t, int row) const
    {
        return {t.text(row, flag0), t.text(row, mes0), t.text(row, time0), t.text(row, content),
                t.text(row, type).toInt()};
    }
    int flag0, mes0, time0, content, type;
};

bool savePage(const QString& path, const QByteArray& bytes, QString* error)
{
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size()
        && platform::commitSaveFile(file))
        return true;
    *error = file.errorString();
    return false;
}

}  // namespace

int& htmlPageStyle()
{
    static int style = 1;
    return style;
}

QStringList htmlPageSizes()
{
    return {QStringLiteral("700"), QStringLiteral("1000"), QStringLiteral("1500"),
            QStringLiteral("3000"), QStringLiteral("5000"), QStringLiteral("10000")};
}

QString pageHeaderAddress(const QString& serverBase, int style)
{
    return serverBase + QStringLiteral("ExportHtml/header_qq.php?vcode=") + QString::number(app::kVersionCode)
           + QStringLiteral("&style=") + QString::number(style);
}

PageHeader fetchPageHeader(int style, const HtmlExportProgress& progress)
{
    PageHeader header;
    for (int j = 1; j <= 2; ++j) {
        say(progress, j == 1 ? QStringLiteral("正在与服务器 1 对接，请稍候...")
                             : QStringLiteral("服务器 %1 对接失败，正在尝试与服务器 %2 对接...").arg(j - 1).arg(j));
        header.serverBase = online::serverEntry(app::settings(), j);
        header.text = online::FetchText(pageHeaderAddress(header.serverBase, style), QStringLiteral("{@title}"));
        if (!header.text.contains(QStringLiteral("{@Error}")))
            break;
    }
    header.ok = header.text.contains(QStringLiteral("{@title}"));
    return header;
}

QString headerFailureMessage(const QString& answer)
{
    return QStringLiteral("头文件获取失败，请检查您的网络连接设置后再次尝试导出！\r") + answer;
}

HtmlExportResult exportHtml(const store::ResultTable& rows, const HtmlExportRequest& request,
                            const HtmlExportProgress& progress)
{
    setExportPaths(request.chosenFile, request.friendQQ);
    const PageHeader header = fetchPageHeader(request.style, progress);
    if (!header.ok) {
        HtmlExportResult result;
        result.status = HtmlExportResult::HeaderFailed;
        result.message = headerFailureMessage(header.text);
        return result;
    }
    return writeHtmlPages(rows, request, header, progress);
}

HtmlExportResult writeHtmlPages(const store::ResultTable& rows, const HtmlExportRequest& request,
                                const PageHeader& header, const HtmlExportProgress& progress)
{
    say(progress, QStringLiteral("正在导出记录，请稍候..."));
    HtmlExportResult result;
    const int total = rows.rowCount();
    const int pages = htmlPageCount(total, request.pageSize, request.paged);
    if (progress.pagesStarted)
        progress.pagesStarted(pages);

    const RowColumns columns(rows);
    const HtmlRowWriter writer(request.displayName, header.serverBase + QStringLiteral("ExportHtml/face/"),
                               header.serverBase + QStringLiteral("qq-FaQ.html#3"), request.pictures, request.voice);
    const QString base = htmlPageBase(request.chosenFile);
    const QByteArray footer(kHtmlPageFooter);

    for (int m = 1; m <= pages; ++m) {
        const QString path =
            pages == 1 ? request.chosenFile : exportPaths().exportFolder + htmlPageFileName(base, m);
        QByteArray page("\xEF\xBB\xBF");
        page += htmlHeaderWithTitle(header.text, htmlPageTitle(request.displayName, m, pages)).toUtf8();
        page += htmlPageBar(base, m, pages, false).toUtf8();

        const PageRows range = htmlPageRows(m, pages, total, request.pageSize);
        if (progress.rowsStarted)
            progress.rowsStarted(range.last - range.first + 1);
        for (int r = range.first; r <= range.last; ++r) {
            page += writer.row(columns.at(rows, r - 1)).toUtf8();
            if (progress.rowWritten)
                progress.rowWritten();
        }
        page += htmlPageBar(base, m, pages, true).toUtf8();
        page += footer;

        QString error;
        if (!savePage(path, page, &error)) {
            result.status = HtmlExportResult::WriteFailed;
            result.message = QStringLiteral("无法保存页面文件：") + path + QStringLiteral("\r") + error;
            return result;
        }
        result.files << path;
        if (progress.pageWritten)
            progress.pageWritten(m);
        platform::pumpEvents();
    }
    return result;
}

}  // namespace exporting
