// accounts DATA_FOLDER: one QQ number a line, in the order of the account box.
#include "Commands.h"

#include "store/Account.h"

namespace cli {

int runAccounts(const CliArgs& args)
{
    for (const QString& qq : store::accountList(args.positional[0]))
        writeRow({qq});
    return 0;
}

}  // namespace cli
