/*
 * Fills the folder box and account box from the settings and a folder's account list. viewOf
 * combines store::accountList with the item chosen by Dirver_QQ/LastID. restoreDataFolder does
 * this only when Remember is set and Path names an existing folder. takeDataFolder also writes
 * Path.
 */
#include "core/DataFolderChoice.h"

#include "store/Account.h"

#include <QFileInfo>

namespace core {
namespace {
QString key(const char* name) { return QString::fromLatin1(name); }

DataFolderView viewOf(const Settings& settings, const QString& folder)
{
    DataFolderView view;
    view.folder = folder;
    view.accounts = store::accountList(folder);
    view.selected =
        accountIndexToSelect(view.accounts, settings.readString(key(keys::DirverQQ), key(keys::LastID), QString()));
    return view;
}
}  // namespace

int accountIndexToSelect(const QStringList& accounts, const QString& lastId)
{
    if (accounts.isEmpty())
        return -1;
    // With accounts {"a","b"}, lastId "b" gives 1, while an unknown "c" falls back to 0.
    const int found = accounts.indexOf(lastId);
    return found >= 0 ? found : 0;
}

RestoredDataFolder restoreDataFolder(const Settings& settings)
{
    RestoredDataFolder result;
    result.remember = settings.readBool(key(keys::GlobalQQ), key(keys::Remember), true);
    if (!result.remember)
        return result;
    const QString path = settings.readString(key(keys::DirverQQ), key(keys::Path), QString());
    // A stored path that is missing or no longer a folder leaves restored false, even though
    // remember is true.
    if (path.isEmpty() || !QFileInfo(path).isDir())
        return result;
    result.restored = true;
    result.view = viewOf(settings, path);
    return result;
}

DataFolderView takeDataFolder(Settings& settings, const QString& folder, bool* written)
{
    DataFolderView view = viewOf(settings, folder);
    const bool ok = settings.writeString(key(keys::DirverQQ), key(keys::Path), folder);
    if (written)
        *written = ok;
    return view;
}

}  // namespace core
