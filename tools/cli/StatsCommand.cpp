// stats DATA_FOLDER QQ [--friend N | --group G | --discussion D] [--from DAY] [--to DAY] [--json]:
// the figures of one conversation or of the whole account, as readable text or as JSON.
#include "Commands.h"

#include "stats/Stats.h"
#include "stats/StatsReport.h"
#include "store/SearchAll.h"

#include <QJsonDocument>

namespace cli {

int runStats(const CliArgs& args)
{
    // The three flags are counted as integers. Giving none is allowed, and then `request` keeps
    // its default scope.
    const int chosen = int(args.has(QStringLiteral("--friend"))) + int(args.has(QStringLiteral("--group")))
                       + int(args.has(QStringLiteral("--discussion")));
    if (chosen > 1)
        return fail(QStringLiteral("give at most one of --friend N, --group G and --discussion D"));
    stats::StatsRequest request;
    if (args.has(QStringLiteral("--friend"))) {
        request.scope = stats::Scope::Friend;
        request.code = args.value(QStringLiteral("--friend"));
    } else if (args.has(QStringLiteral("--group"))) {
        request.scope = stats::Scope::Group;
        request.code = args.value(QStringLiteral("--group"));
    } else if (args.has(QStringLiteral("--discussion"))) {
        request.scope = stats::Scope::Discussion;
        request.code = args.value(QStringLiteral("--discussion"));
    }
    QString message;
    // The range is parsed before the account is opened, so a bad date fails without reading data.
    if (!store::parseDateRange(args.value(QStringLiteral("--from")), args.value(QStringLiteral("--to")), &request.range,
                               &message))
        return fail(message);
    store::RecordStore store;
    if (!openAccountForCli(store, args.positional[0], args.positional[1], &message))
        return fail(message);
    const store::ConversationNames names = store::conversationNames(store, store.account);
    // `countTexts` adds to the same `Figures` and runs only when the message count succeeded; a
    // failure in either step sets `ok` to false and goes to the error path.
    stats::Figures figures = stats::countMessages(store.UniC1.handle(), store.account, request, names);
    if (figures.ok && !stats::countTexts(store.UniC1.handle(), store.account, request, &figures))
        figures.ok = false;
    if (!figures.ok)
        return fail(engineMessage(figures.error));
    // JSON is indented; the text form also gets a title built from the request, the account and
    // the names.
    if (args.has(QStringLiteral("--json"))) {
        std::fputs(QJsonDocument(stats::figuresJson(figures, request)).toJson(QJsonDocument::Indented).constData(),
                   stdout);
        return 0;
    }
    std::fputs(stats::figuresText(figures, request, stats::statsTitle(request, store.account.account, names))
                   .toUtf8()
                   .constData(),
               stdout);
    return 0;
}

}  // namespace cli
