// accounts DATA_FOLDER [--names]: one QQ number a line, in the order of the account box; with
// --names each followed by the owner's nickname from QQAccountsManager (empty when unknown).
#include "Commands.h"

#include "store/Account.h"
#include "store/AccountNicknames.h"

namespace cli {

int runAccounts(const CliArgs& args)
{
    const bool names = args.has(QStringLiteral("--names"));
    const QHash<QString, QString> nicknames = names ? store::accountNicknames(args.positional[0]) : QHash<QString, QString>();
    for (const QString& qq : store::accountList(args.positional[0]))
        writeRow(names ? QStringList{qq, nicknames.value(qq)} : QStringList{qq});
    return 0;
}

}  // namespace cli
