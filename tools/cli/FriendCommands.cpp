// friends DATA_FOLDER QQ [--refresh]: the friend list from the contact list cache (name,
// last chat, QQ number), building the cache when it is missing or when asked to.
#include "Commands.h"

#include "store/ContactCache.h"

namespace cli {
namespace {

// The cache build; its failure is this command's failure.
bool buildCache(store::RecordStore& store, QString* message)
{
    const store::CacheBuildResult built = store::SaveQQXml(store, store.account);
    if (built.status == store::CacheBuildStatus::QueryFailed)
        *message = engineMessage(built.error);
    else if (built.status == store::CacheBuildStatus::WriteFailed)
        *message = built.error;
    return built.ok();
}

}  // namespace

int runFriends(const CliArgs& args)
{
    store::RecordStore store;
    QString message;
    if (!openAccountForCli(store, args.positional[0], args.positional[1], &message))
        return fail(message);
    if (args.has(QStringLiteral("--refresh")) && !buildCache(store, &message))
        return fail(message);

    bool buildFailed = false;
    QVector<store::FriendRow> rows;
    QString error;
    const bool loaded = store::LoadQQlist(
        store.account, [&] { buildFailed = !buildCache(store, &message); }, &rows, &error);
    if (buildFailed)
        return fail(message);
    if (!loaded)
        return fail(error);
    for (const store::FriendRow& row : rows)
        writeRow({row.name, row.date, row.qq});
    return 0;
}

}  // namespace cli
