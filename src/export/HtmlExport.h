#pragma once
// The HTML export of the friend message view: the page header from the web service, then
// one page (or a numbered series of linked pages) with pictures, voice clips and emoticons.
// The export window and `chatvane-cli export-html` both run exportHtml.
#include "export/ConversationRows.h"
#include "export/ExportMedia.h"
#include "export/FaceTable.h"
#include "media/MediaFiles.h"
#include "store/Database.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace exporting {

// The page sizes offered, the first being the default.
QStringList htmlPageSizes();

// What an export is asked to do.
struct HtmlExportRequest {
    QString chosenFile;                // the file picked in the save dialog
    QString friendQQ;                  // the current friend, or the group's number
    QString displayName;               // sender name of the friend's rows and page titles
    bool group = false;                // the rows are the group message view's
    DateRange range;                   // only the messages of these days; named in the titles
    QString stamp;                     // first row's time for media names
    media::MediaFolders mediaFolders;  // the account's media folders
    int style = 1;
    int pageSize = 700;
    bool paged = true;
    bool pictures = true;
    bool voice = true;
    QString statsHeader;               // the conversation's charts for the first page (markup, texts escaped)
};

// How the export shows what it is doing; every part may be left empty.
struct HtmlExportProgress {
    std::function<void(const QString&)> busyText;
    std::function<void(int pages)> pagesStarted;
    std::function<void(int page)> pageWritten;
    std::function<void(int rows)> rowsStarted;
    std::function<void()> rowWritten;
    ExportErrorReporter reportError;  // a picture folder that cannot be made; empty: the log
};

// The page header of `style`, fetched from server list entry 1, then entry 2; when neither
// answers with a header, the program's own (the one the service serves).
struct PageHeader {
    bool ok = false;
    QString text;          // the header, or the last failure text
    QString serverBase;    // the entry that answered, ending in "/"; empty for the built-in one
    bool builtIn = false;  // no server answered
};
QString pageHeaderAddress(const QString& serverBase, int style);
PageHeader fetchPageHeader(int style, const HtmlExportProgress& progress);

// The refusal when a date range holds no message of the conversation.
QString emptyRangeMessage();

// The message shown when no header could be fetched.
QString headerFailureMessage(const QString& answer);

struct HtmlExportResult {
    enum Status { Written, HeaderFailed, WriteFailed };
    Status status = Written;
    QString message;    // for HeaderFailed and WriteFailed
    QStringList files;  // the pages written
};

// The whole export of `rows` (the friend or group message view's result, grid order). Sets the
// export paths, fetches the header (nothing is written without one), then builds and
// saves each page in one piece, replacing a file of its name. A page that cannot be saved
// stops the export; the pages saved before it stay.
HtmlExportResult exportHtml(const store::ResultTable& rows, const HtmlExportRequest& request,
                            const HtmlExportProgress& progress = {});

// Writes the pages with a header already fetched (the part after the header request), their
// media through `run`.
HtmlExportResult writeHtmlPages(const ExportRun& run, const store::ResultTable& rows, const HtmlExportRequest& request,
                                const PageHeader& header, const HtmlExportProgress& progress = {});

// Writes one conversation's pages row by row: each page is built in memory and saved as
// soon as its last row is in, so only one page is held at a time.
class HtmlPageSeries {
public:
    // `total` rows in all; pages go to `folder` (ending in "/"), named after `chosenFile`,
    // their media through `run` (which must outlive the series).
    HtmlPageSeries(const ExportRun& run, const HtmlExportRequest& request, const PageHeader& header, int total,
                   const QString& folder);
    // Adds the next row; false with *error when a page could not be saved.
    bool add(const MessageFields& message, QString* error);
    // Adds row `index` of `rows`, straight from its cells where the row allows it.
    bool add(const ConversationRows& rows, int index, QString* error);
    // Saves the one empty page of a conversation without rows.
    bool finish(QString* error);
    int pages() const { return m_pages; }
    int pagesWritten() const { return int(m_files.size()); }
    const QStringList& files() const { return m_files; }

private:
    void startPage();
    bool savePageNow(QString* error);
    void copyLinkedFiles();

    const HtmlExportRequest& m_request;
    const PageHeader& m_header;
    const ExportRun& m_run;
    HtmlRowWriter m_writer;
    QString m_folder, m_base;
    int m_total, m_pages, m_page = 0, m_rowsLeft = 0;
    QByteArray m_buffer;
    std::string m_scratch[3];
    QStringList m_files;
    std::vector<bool> m_facesCopied = std::vector<bool>(kFaceCount, false);
    bool m_helpCopied = false;
};

// The page title with the range, if any: "name 的记录（2013-01-01 至 2013-03-31）".
QString htmlTitleWithRange(const QString& displayName, int page, int pages, const DateRange& range);

// The friend's name for the pages: Label2's caption when it is not blank, else Label3's
// caption without its first "QQ:" (any case).
QString htmlExportDisplayName(const QString& label2, const QString& label3);

}  // namespace exporting
