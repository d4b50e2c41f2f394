/*
 * Lists the names of a folder's subfolders, hidden and system ones included, and runs pending
 * window events after each entry, so the window keeps handling events during a long listing.
 */
#include "core/TransferFolders.h"

#include "platform/EventPump.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

namespace core {

QStringList ListSubfolders(const QString& folder)
{
    QStringList names;
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        return names;
    QDirIterator it(folder, QDir::Dirs | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        it.next();
        names << it.fileName();
        platform::pumpEvents();
    }
    return names;
}

}  // namespace core
