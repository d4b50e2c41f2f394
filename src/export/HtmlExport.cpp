/*
 * Exports a conversation as one or more web pages. exportHtml builds the paths and fetches the
 * page header, trying server 1, then server 2, then the built-in copy. writeHtmlPages then feeds
 * rows to HtmlPageSeries. The series collects a page's UTF-8 bytes in m_buffer and saves the page
 * once its row quota (m_rowsLeft) runs out. It also copies each emoticon and the help page the
 * rows used. Each progress callback is optional and checked before it is called.
 */
#include "export/HtmlExport.h"

#include "core/Settings.h"
#include "core/Version.h"
#include "export/ExportMedia.h"
#include "export/HtmlExportPage.h"
#include "online/Http.h"
#include "online/ServerList.h"
#include "platform/EventPump.h"
#include "platform/SaveFile.h"

#include "PageHeader.h"

#include <QFileInfo>
#include <QSaveFile>

namespace exporting {
namespace {

void say(const HtmlExportProgress& progress, const QString& text)
{
    if (progress.busyText)
        progress.busyText(text);
}

bool savePage(const QString& path, const QByteArray& bytes, QString* error)
{
    QSaveFile file(path);
    // Short-circuits: a failed open, a short write or a failed commit each skips the remaining
    // steps and reports the file's errorString.
    if (file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && platform::commitSaveFile(file))
        return true;
    *error = file.errorString();
    return false;
}

}  // namespace

QStringList htmlPageSizes()
{
    return {QStringLiteral("700"),  QStringLiteral("1000"), QStringLiteral("1500"),
            QStringLiteral("3000"), QStringLiteral("5000"), QStringLiteral("10000")};
}

QString pageHeaderAddress(const QString& serverBase, int style)
{
    return serverBase + QStringLiteral("ExportHtml/header_qq.php?vcode=") + QString::number(core::kVersionCode)
           + QStringLiteral("&style=") + QString::number(style);
}

PageHeader fetchPageHeader(int style, const HtmlExportProgress& progress)
{
    PageHeader header;
    // Server 2 is tried only when server 1's answer holds the error marker. An answer with neither
    // marker ends the loop and falls through to the built-in header.
    for (int j = 1; j <= 2; ++j) {
        say(progress, j == 1 ? QStringLiteral("正在与服务器 1 对接，请稍候...")
                             : QStringLiteral("服务器 %1 对接失败，正在尝试与服务器 %2 对接...").arg(j - 1).arg(j));
        header.serverBase = online::serverEntry(core::settings(), j);
        header.text = online::FetchText(pageHeaderAddress(header.serverBase, style), QStringLiteral("{@title}"));
        if (!header.text.contains(QStringLiteral("{@Error}")))
            break;
    }
    // A header counts only if it holds the title placeholder that htmlHeaderWithTitle fills.
    header.ok = header.text.contains(QStringLiteral("{@title}"));
    if (!header.ok) {
        // No server answered: the program's own copy of the service's header, so an export
        // never depends on a network.
        header.text = QString::fromStdString(service::pageHeader(style >= 1 && style <= 8 ? style : 1));
        header.serverBase.clear();
        header.builtIn = true;
        header.ok = true;
    }
    return header;
}

QString emptyRangeMessage() { return QStringLiteral("所选日期范围内没有记录！"); }

QString headerFailureMessage(const QString& answer)
{
    return QStringLiteral("头文件获取失败，请检查您的网络连接设置后再次尝试导出！\r") + answer;
}

HtmlExportResult exportHtml(const store::ResultTable& rows, const HtmlExportRequest& request,
                            const HtmlExportProgress& progress)
{
    const ExportRun run{
        exportPathsFor(request.chosenFile, request.friendQQ, request.stamp, request.group, request.mediaFolders),
        progress.reportError};
    const PageHeader header = fetchPageHeader(request.style, progress);
    if (!header.ok) {
        HtmlExportResult result;
        result.status = HtmlExportResult::HeaderFailed;
        result.message = headerFailureMessage(header.text);
        return result;
    }
    return writeHtmlPages(run, rows, request, header, progress);
}

QString htmlTitleWithRange(const QString& displayName, int page, int pages, const DateRange& range)
{
    return htmlPageTitle(displayName, page, pages) + range.titleSuffix();
}

// m_pages comes from the total, page size and paged flag. add starts a page whenever m_rowsLeft is
// 0, and an empty conversation starts its page here so that finish has one to save.
HtmlPageSeries::HtmlPageSeries(const ExportRun& run, const HtmlExportRequest& request, const PageHeader& header,
                               int total, const QString& folder)
    : m_request(request),
      m_header(header),
      m_run(run),
      m_writer(run, request.displayName, run.paths.facePrefix, voiceHelpAddress(), request.pictures, request.voice),
      m_folder(folder),
      m_base(htmlPageBase(request.chosenFile)),
      m_total(total),
      m_pages(htmlPageCount(total, request.pageSize, request.paged))
{
    // An empty conversation still gets its one (empty) page.
    if (m_total == 0)
        startPage();
}

void HtmlPageSeries::startPage()
{
    ++m_page;
    const PageRows range = htmlPageRows(m_page, m_pages, m_total, m_request.pageSize);
    // The range is inclusive: first 1 and last 700 give 700 rows for this page.
    m_rowsLeft = range.last - range.first + 1;
    m_buffer.resize(0);  // keeps the room of the page before
    // The UTF-8 byte order mark opens every page.
    m_buffer += QByteArray("\xEF\xBB\xBF");
    m_buffer +=
        htmlHeaderWithTitle(m_header.text, htmlTitleWithRange(m_request.displayName, m_page, m_pages, m_request.range))
            .toUtf8();
    m_buffer += htmlPageBar(m_base, m_page, m_pages, false).toUtf8();
    // The statistics header appears only on page 1.
    if (m_page == 1)
        m_buffer += m_request.statsHeader.toUtf8();
}

bool HtmlPageSeries::add(const MessageFields& message, QString* error)
{
    if (m_rowsLeft == 0)
        startPage();
    m_buffer += m_writer.row(message).toUtf8();
    --m_rowsLeft;
    // Returns true while the page still has room. The row that fills it triggers the save, so each
    // page is written once, as soon as it is complete.
    return m_rowsLeft > 0 || savePageNow(error);
}

bool HtmlPageSeries::add(const ConversationRows& rows, int index, QString* error)
{
    if (m_rowsLeft == 0)
        startPage();
    MessageBytes cells;
    // Appends the row's bytes directly when possible, and falls back to building the row as a
    // QString when bytesAt or appendRow fails.
    if (!rows.bytesAt(index, &cells, m_scratch) || !m_writer.appendRow(cells, m_buffer))
        m_buffer += m_writer.row(rows.at(index)).toUtf8();
    --m_rowsLeft;
    return m_rowsLeft > 0 || savePageNow(error);
}

bool HtmlPageSeries::finish(QString* error)
{
    // Saves only the empty conversation's single page. Non-empty pages are saved by add, and a
    // non-empty m_files makes a repeated call return true without saving again.
    return m_total > 0 || m_page == 0 || !m_files.isEmpty() || savePageNow(error);
}

void HtmlPageSeries::copyLinkedFiles()
{
    // The emoticons and the help page come from the program itself, so a page needs no network.
    // A copy that fails is not reported, as a picture's is not: the page shows it missing.
    for (int n = 1; n <= kFaceCount; ++n) {
        // m_facesCopied persists across pages, so each face is copied at most once per series.
        if (!m_facesCopied[std::size_t(n) - 1] && m_writer.usedFace(n)) {
            m_facesCopied[std::size_t(n) - 1] = true;
            ExportFace(m_run, n);
        }
    }
    if (!m_helpCopied && m_writer.usedVoiceHelp()) {
        m_helpCopied = true;
        ExportHelpPage(m_run);
    }
}

bool HtmlPageSeries::savePageNow(QString* error)
{
    // The closing page bar and footer are added only at save time, after all the page's rows.
    m_buffer += htmlPageBar(m_base, m_page, m_pages, true).toUtf8();
    m_buffer += QByteArray(kHtmlPageFooter);
    copyLinkedFiles();
    // A single page takes the chosen file's own name; with several, every page gets its numbered
    // name from htmlPageFileName.
    const QString path = m_pages == 1 ? m_folder + QFileInfo(m_request.chosenFile).fileName()
                                      : m_folder + htmlPageFileName(m_base, m_page);
    QString why;
    if (!savePage(path, m_buffer, &why)) {
        *error = QStringLiteral("无法保存页面文件：") + path + QStringLiteral("\r") + why;
        return false;
    }
    m_files << path;
    return true;
}

HtmlExportResult writeHtmlPages(const ExportRun& run, const store::ResultTable& table, const HtmlExportRequest& request,
                                const PageHeader& header, const HtmlExportProgress& progress)
{
    say(progress, QStringLiteral("正在导出记录，请稍候..."));
    HtmlExportResult result;
    const ConversationRows rows(table, request.group, request.range);
    const int total = rows.count();
    HtmlPageSeries series(run, request, header, total, run.paths.exportFolder);
    const int pages = series.pages();
    if (progress.pagesStarted)
        progress.pagesStarted(pages);

    for (int m = 1; m <= pages; ++m) {
        // Uses the same htmlPageRows as the series, so rowsStarted announces exactly the row count
        // that fills the page.
        const PageRows range = htmlPageRows(m, pages, total, request.pageSize);
        if (progress.rowsStarted)
            progress.rowsStarted(range.last - range.first + 1);
        QString error;
        bool saved = true;
        // With no rows, finish writes the empty page started in the series constructor.
        if (total == 0)
            saved = series.finish(&error);
        for (int r = range.first; r <= range.last && saved; ++r) {
            // r counts from 1 and the series indexes rows from 0.
            saved = series.add(rows, r - 1, &error);
            if (progress.rowWritten)
                progress.rowWritten();
        }
        // The pages saved before the failure are still returned in files.
        if (!saved) {
            result.status = HtmlExportResult::WriteFailed;
            result.message = error;
            result.files = series.files();
            return result;
        }
        if (progress.pageWritten)
            progress.pageWritten(m);
        // Lets the event loop run between pages.
        platform::pumpEvents();
    }
    result.files = series.files();
    return result;
}

QString htmlExportDisplayName(const QString& label2, const QString& label3)
{
    // label2 wins unless it is blank. Otherwise the first "QQ:" in label3 is removed, matched in
    // any case, so "qq:12345" gives "12345".
    if (!label2.trimmed().isEmpty())
        return label2;
    QString name = label3;
    const int at = name.indexOf(QStringLiteral("QQ:"), 0, Qt::CaseInsensitive);
    if (at >= 0)
        name.remove(at, 3);
    return name;
}

}  // namespace exporting
