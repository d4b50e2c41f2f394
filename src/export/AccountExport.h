#pragma once
// The whole-account export: every friend and group conversation of an account into one
// folder, in HTML pages, text and/or JSON, with an index page. Each conversation is
// queried, written and let go in turn on a connection of its own, so neither the account
// nor a window's data is ever held. The window's "导出全部记录" and `chatvane-cli
// export-all` both run exportAccount.
#include "export/ConversationRows.h"

#include <QString>
#include <QStringList>

#include <functional>

namespace exporting {

enum ExportFormat { FormatHtml = 1, FormatText = 2, FormatJson = 4 };

// "html", "txt", "json" to the flags; 0 for any other name.
int exportFormatOf(const QString& name);

struct AccountExportRequest {
    QString dataFolder;
    QString account;
    QString folder;  // the export folder; created when missing
    int formats = FormatHtml;
    DateRange range;
    int style = 1;
    int pageSize = 700;
    bool paged = true;
    bool pictures = true;
    bool voice = true;
    bool stats = true;  // HTML: the account's charts atop the index, each conversation's atop its first page
};

// How the export shows where it is; every part may be left empty. `cancelled` is asked
// between pages and every few hundred rows.
struct AccountExportProgress {
    std::function<void(const QString&)> busyText;
    std::function<void(int index, int total, const QString& name)> conversationStarted;  // index from 1
    std::function<void(int page, int pages)> pageWritten;
    std::function<bool()> cancelled;
    ExportErrorReporter reportError;  // a picture folder that cannot be made; empty: the log
};

struct AccountExportResult {
    enum Status { Done, Stopped, HeaderFailed, Failed };
    Status status = Done;
    QString message;        // HeaderFailed and Failed: why; otherwise the summary shown to the user
    int conversations = 0;  // conversations of the account
    int written = 0;        // written by this run
    int kept = 0;           // unchanged since the export found in the folder, left as they were
    int empty = 0;          // no messages in the range
    QString indexFile;
};

// The summary: "已导出 N 个会话，其中 K 个未变化，沿用上次导出。" (and the stop note).
QString accountExportSummary(const AccountExportResult& result);

AccountExportResult exportAccount(const AccountExportRequest& request, const AccountExportProgress& progress = {});

}  // namespace exporting
