// export-html, export-grid and decode-voice: the friend conversation saved as HTML pages or
// as a grid file, and one voice file decoded, through the same code as the windows.
#include "Commands.h"

#include "export/ExportMedia.h"
#include "export/ExportWindow.h"
#include "export/GridExport.h"
#include "export/HtmlExport.h"
#include "media/VoiceDecoder.h"
#include "platform/SaveFile.h"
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
    const store::FriendConversation shown = store::showFriendConversation(store, args.value("--friend"));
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
        store::accountState(), [&] { store::SaveQQXml(store, store::accountState()); }, &rows, &error);
    QString name;
    if (loaded) {
        for (const store::FriendRow& row : rows)
            if (row.qq == qq)
                name = row.name;
    } else {
        std::fprintf(stderr, "%s\n", qPrintable(QStringLiteral("friend list not read, the QQ number stands for the name: ") + error));
    }
    return exporting::htmlExportDisplayName(name, QStringLiteral("QQ:") + qq);
}

}  // namespace

int runExportHtml(const CliArgs& args)
{
    exporting::HtmlExportRequest request;
    if (args.has(QStringLiteral("--style"))) {
        bool ok = false;
        request.style = args.value("--style").toInt(&ok);
        if (!ok || request.style < 1 || request.style > 8)
            return fail(QStringLiteral("--style takes 1 … 8"));
    }
    if (args.has(QStringLiteral("--page-size"))) {
        if (args.has(QStringLiteral("--single-page")))
            return fail(QStringLiteral("give either --page-size or --single-page"));
        if (!exporting::htmlPageSizes().contains(args.value("--page-size")))
            return fail(QStringLiteral("--page-size takes ") + exporting::htmlPageSizes().join(QLatin1Char('|')));
        request.pageSize = args.value("--page-size").toInt();
    }
    request.paged = !args.has(QStringLiteral("--single-page"));
    request.pictures = !args.has(QStringLiteral("--no-pictures"));
    request.voice = !args.has(QStringLiteral("--no-voice"));

    store::RecordStore store;
    QString message;
    if (!showFriend(store, args, &message))
        return fail(message);
    request.chosenFile = QFileInfo(args.value("--out")).absoluteFilePath();
    request.friendQQ = store::conversationState().currentFriend;
    request.displayName = friendDisplayName(store, request.friendQQ);

    exporting::setExportErrorReporter(
        [](const QString& text) { std::fprintf(stderr, "%s\n", qPrintable(text)); });
    const exporting::HtmlExportResult result = exporting::exportHtml(store.UniQ1.result(), request);
    if (result.status != exporting::HtmlExportResult::Written)
        return fail(result.message);
    for (const QString& file : result.files)
        writeRow({file});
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
