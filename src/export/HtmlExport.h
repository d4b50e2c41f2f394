#pragma once
// The HTML export of the friend message view: the page header from the web service, then
// one page (or a numbered series of linked pages) with pictures, voice clips and emoticons.
// The export window and `chatvane-cli export-html` both run exportHtml.
#include "store/Database.h"

#include <QString>
#include <QStringList>

#include <functional>

namespace exporting {

// Page style 1 … 8, kept for the whole run (1 at start).
int& htmlPageStyle();

// The page sizes offered, the first being the default.
QStringList htmlPageSizes();

// What an export is asked to do.
struct HtmlExportRequest {
    QString chosenFile;    // the file picked in the save dialog
    QString friendQQ;      // the current friend
    QString displayName;   // sender name of the friend's rows and page titles
    int style = 1;
    int pageSize = 700;
    bool paged = true;
    bool pictures = true;
    bool voice = true;
};

// How the export shows what it is doing; every part may be left empty.
struct HtmlExportProgress {
    std::function<void(const QString&)> busyText;
    std::function<void(int pages)> pagesStarted;
    std::function<void(int page)> pageWritten;
    std::function<void(int rows)> rowsStarted;
    std::function<void()> rowWritten;
};

// The page header of `style`, fetched from server list entry 1, then entry 2.
struct PageHeader {
    bool ok = false;
    QString text;        // the answer: the header, or the last failure text
    QString serverBase;  // the entry that answered, ending in "/"
};
QString pageHeaderAddress(const QString& serverBase, int style);
PageHeader fetchPageHeader(int style, const HtmlExportProgress& progress);

// The message shown when no header could be fetched.
QString headerFailureMessage(const QString& answer);

struct HtmlExportResult {
    enum Status { Written, HeaderFailed, WriteFailed };
    Status status = Written;
    QString message;       // for HeaderFailed and WriteFailed
    QStringList files;     // the pages written
};

// The whole export of `rows` (the friend message view's result, grid order). Sets the
// export paths, fetches the header (nothing is written without one), then builds and
// saves each page in one piece, replacing a file of its name. A page that cannot be saved
// stops the export; the pages saved before it stay.
HtmlExportResult exportHtml(const store::ResultTable& rows, const HtmlExportRequest& request,
                            const HtmlExportProgress& progress = {});

// Writes the pages with a header already fetched (the part after the header request).
HtmlExportResult writeHtmlPages(const store::ResultTable& rows, const HtmlExportRequest& request,
                                const PageHeader& header, const HtmlExportProgress& progress = {});

}  // namespace exporting
