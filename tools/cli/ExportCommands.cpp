// export-html, export-grid, export-all and decode-voice: a friend or group conversation
// saved as HTML pages, a friend's as a grid file, the whole account in HTML, text and JSON,
// and one voice file decoded, through the same code as the windows.
#include "Commands.h"

#include "stats/StatsSvg.h"

#include "export/AccountExport.h"
#include "export/ExportMedia.h"
#include "export/GridExport.h"
#include "export/HtmlExport.h"
#include "media/VoiceDecoder.h"
#include "platform/ProgressLine.h"
#include "platform/SaveFile.h"
#include "store/Account.h"
#include "store/ContactCache.h"
#include "store/Conversations.h"

#include <QFile>
#include <QFileInfo>

namespace cli {
namespace {

// Opens the account and shows the friend's conversation into UniQ1, as a list click does;
// refuses a conversation with nothing to export.
bool showFriend(store::RecordStore& store, const CliArgs& args, QString* message)
{
    if (!args.has(QStringLiteral("--friend")) || !args.has(QStringLiteral("--out"))) {
        *message = QStringLiteral("give --friend N and --out FILE");
        return false;
    }
    if (!openAccountForCli(store, args.positional[0], args.positional[1], message))
        return false;
    const store::FriendConversation shown = store::showFriendMessages(store, args.value("--friend"));
    if (!shown.ok) {
        *message = engineMessage(shown.error);
        return false;
    }
    // As the windows refuse: no file is written for a conversation with no rows.
    if (store.UniQ1.result().rowCount() == 0) {
        *message = exporting::nothingToExportMessage();
        return false;
    }
    return true;
}

// The friend's name as the window's header labels show it: the name from the friend list
// (Label2), else the QQ number (Label3 "QQ:" + number).
QString friendDisplayName(store::RecordStore& store, const QString& qq)
{
    QVector<store::FriendRow> rows;
    QString error;
    const bool loaded = store::LoadQQlist(
        store.account, [&] { store::SaveQQXml(store, store.account); }, &rows, &error);
    QString name;
    if (loaded) {
        for (const store::FriendRow& row : rows)
            if (row.qq == qq)
                name = row.name;
    } else {
        std::fprintf(stderr, "%s\n",
                     qPrintable(QStringLiteral("friend list not read, the QQ number stands for the name: ") + error));
    }
    return exporting::htmlExportDisplayName(name, QStringLiteral("QQ:") + qq);
}

// A failure that does not stop the export (a picture folder that cannot be made) is printed.
void printExportError(const QString& text) { std::fprintf(stderr, "%s\n", qPrintable(text)); }

}  // namespace

// The options export-html and export-all share: style, media and the date range.
bool readCommonOptions(const CliArgs& args, int* style, bool* pictures, bool* voice, store::DateRange* range,
                       QString* message)
{
    if (args.has(QStringLiteral("--style"))) {
        bool ok = false;
        *style = args.value("--style").toInt(&ok);
        if (!ok || *style < 1 || *style > 8) {
            *message = QStringLiteral("--style takes 1 … 8");
            return false;
        }
    }
    *pictures = !args.has(QStringLiteral("--no-pictures"));
    *voice = !args.has(QStringLiteral("--no-voice"));
    return store::parseDateRange(args.value("--from"), args.value("--to"), range, message);
}

// The group's name as the group list shows it, else its number.
QString groupDisplayName(store::RecordStore& store, const QString& code, bool discussion)
{
    const int generation = store.account.generation;
    QString name;
    if (store::LoadGroupList(store, generation).ok)
        for (int r = 0; r < store.UniQ4.result().rowCount(); ++r) {
            const store::GroupRow g = store::groupRowAt(store.UniQ4.result(), generation, r);
            if (g.code == code && g.discussion == discussion)
                name = g.name;
        }
    return name.trimmed().isEmpty() ? code : name;
}

int runExportHtml(const CliArgs& args)
{
    exporting::HtmlExportRequest request;
    QString message;
    if (!readCommonOptions(args, &request.style, &request.pictures, &request.voice, &request.range, &message))
        return fail(message);
    if (args.has(QStringLiteral("--page-size"))) {
        if (args.has(QStringLiteral("--single-page")))
            return fail(QStringLiteral("give either --page-size or --single-page"));
        if (!exporting::htmlPageSizes().contains(args.value("--page-size")))
            return fail(QStringLiteral("--page-size takes ") + exporting::htmlPageSizes().join(QLatin1Char('|')));
        request.pageSize = args.value("--page-size").toInt();
    }
    request.paged = !args.has(QStringLiteral("--single-page"));
    const bool discussion = args.has(QStringLiteral("--discussion"));
    request.group = args.has(QStringLiteral("--group")) || discussion;
    if (int(args.has(QStringLiteral("--group"))) + int(discussion) + int(args.has(QStringLiteral("--friend"))) != 1)
        return fail(QStringLiteral("give either --friend N, --group G or --discussion D"));

    store::RecordStore store;
    const store::ResultTable* rows = nullptr;
    QString stamp;
    if (request.group) {
        if (!args.has(QStringLiteral("--out")))
            return fail(discussion ? QStringLiteral("give --discussion D and --out FILE")
                                   : QStringLiteral("give --group G and --out FILE"));
        if (!openAccountForCli(store, args.positional[0], args.positional[1], &message))
            return fail(message);
        request.friendQQ = args.value(discussion ? "--discussion" : "--group");
        request.displayName = groupDisplayName(store, request.friendQQ, discussion);
        // A group without its message table is an empty conversation, as in the window; a
        // table that cannot be read fails.
        QString failure;
        store::showGroupConversation(store, store.account.generation, request.friendQQ, discussion, &failure);
        if (!failure.isEmpty())
            return fail(engineMessage(failure));
        rows = &store.UniQ5.result();
        stamp = exporting::ConversationRows(*rows, true).stamp();
    } else {
        if (!showFriend(store, args, &message))
            return fail(message);
        request.friendQQ = store.conversation.currentFriend;
        request.displayName = friendDisplayName(store, request.friendQQ);
        rows = &store.UniQ1.result();
        stamp = store.conversation.conversationStamp;
    }
    request.chosenFile = QFileInfo(args.value("--out")).absoluteFilePath();
    if (exporting::ConversationRows(*rows, request.group, request.range).count() == 0)
        return fail(request.range.whole() ? exporting::nothingToExportMessage() : exporting::emptyRangeMessage());

    request.stamp = stamp;
    request.mediaFolders = media::mediaFoldersOf(store.account);
    if (!args.has(QStringLiteral("--no-stats")))
        request.statsHeader = stats::conversationOverviewHtml(
            store.account, request.group ? stats::Scope::Group : stats::Scope::Friend, request.friendQQ, request.range,
            QStringLiteral("聊天统计"));
    exporting::HtmlExportProgress progress;
    progress.reportError = printExportError;
    const exporting::HtmlExportResult result = exporting::exportHtml(*rows, request, progress);
    if (result.status != exporting::HtmlExportResult::Written)
        return fail(result.message);
    for (const QString& file : result.files)
        writeRow({file});
    return 0;
}

int runExportAll(const CliArgs& args)
{
    exporting::AccountExportRequest request;
    QString message;
    if (!readCommonOptions(args, &request.style, &request.pictures, &request.voice, &request.range, &message))
        return fail(message);
    if (args.has(QStringLiteral("--page-size"))) {
        if (args.has(QStringLiteral("--single-page")))
            return fail(QStringLiteral("give either --page-size or --single-page"));
        bool ok = false;
        request.pageSize = args.value("--page-size").toInt(&ok);
        if (!ok || request.pageSize < 1)
            return fail(QStringLiteral("--page-size takes a number of messages from 1 up"));
    }
    request.paged = !args.has(QStringLiteral("--single-page"));
    request.stats = !args.has(QStringLiteral("--no-stats"));
    if (!args.has(QStringLiteral("--out")))
        return fail(QStringLiteral("give --out FOLDER"));
    request.formats = 0;
    const QStringList formats = args.has(QStringLiteral("--format"))
                                    ? args.value("--format").split(QLatin1Char(','), Qt::SkipEmptyParts)
                                    : QStringList{QStringLiteral("html")};
    for (const QString& f : formats) {
        const int flag = exporting::exportFormatOf(f.trimmed());
        if (flag == 0)
            return fail(QStringLiteral("--format takes html, txt or json"));
        request.formats |= flag;
    }
    request.dataFolder = args.positional[0];
    request.account = args.positional[1];
    request.folder = QFileInfo(args.value("--out")).absoluteFilePath();
    if (!store::accountList(request.dataFolder).contains(request.account))
        return fail(store::wrongFolderMessage());

    exporting::AccountExportProgress progress;
    progress.reportError = printExportError;
    // On a terminal: one line with the conversations done, redrawn in place.
    platform::ProgressLine line(QStringLiteral("导出会话"), false);
    progress.conversationStarted = [&line](int index, int total, const QString&) { line.update(index - 1, total); };
    const exporting::AccountExportResult result = exporting::exportAccount(request, progress);
    if (result.status == exporting::AccountExportResult::Done)
        line.update(result.conversations, result.conversations);
    line.finish();
    if (result.status == exporting::AccountExportResult::HeaderFailed
        || result.status == exporting::AccountExportResult::Failed)
        return fail(result.message);
    if (!result.indexFile.isEmpty())
        writeRow({result.indexFile});
    std::fprintf(stderr, "%s\n", qPrintable(result.message));
    return 0;
}

int runExportGrid(const CliArgs& args)
{
    store::RecordStore store;
    QString message;
    if (!showFriend(store, args, &message))
        return fail(message);
    const QString out = args.value("--out");
    if (!exporting::exportGrid(store.UniQ1.result(), out, exporting::gridFileKindForName(out), &message))
        return fail(message);
    return 0;
}

int runDecodeVoice(const CliArgs& args)
{
    const QString decoded = media::AudToWav(QFileInfo(args.positional[0]).absoluteFilePath());
    if (media::isDecoderCode(decoded))
        return fail(media::decoderCodeMessage(decoded));
    const QString out = args.positional[1];
    // An earlier file of that name stays as it was when the copy fails (a full disk).
    if (!platform::copyReplacing(decoded, out))
        return fail(QStringLiteral("cannot write ") + out);
    return 0;
}

}  // namespace cli
