// groups DATA_FOLDER QQ: the group list (group name, last chat, group code); the last chat
// is empty in generation 2, where the list does not show it.
#include "Commands.h"

#include "store/Account.h"
#include "store/Conversations.h"

namespace cli {

int runGroups(const CliArgs& args)
{
    store::RecordStore store;
    QString message;
    if (!openAccountForCli(store, args.positional[0], args.positional[1], &message))
        return fail(message);
    const int generation = store.account.generation;
    const store::GroupListResult list = store::LoadGroupList(store, generation);
    if (!list.ok)
        return fail(engineMessage(list.error));
    const store::ResultTable& groups = store.UniQ4.result();
    for (int row = 0; row < groups.rowCount(); ++row) {
        const store::GroupRow g = store::groupRowAt(groups, generation, row);
        writeRow({g.name, g.lastChat, g.code});
    }
    return 0;
}

}  // namespace cli
