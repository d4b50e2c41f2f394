/*
 * Finds a friend's head picture, first in the caches folder and then in the data folder. It
 * refuses names that are not plain file names and files that lead outside their folder, and copies
 * the picture found to the temporary folder under a .png name.
 */
#include "store/HeadPicture.h"

#include "platform/Paths.h"

#include <QFile>
#include <QFileInfo>

namespace store {

QString headPictureSource(const AccountState& account, const QString& qq)
{
    // Accepting only a plain file name keeps `qq` from steering the joined paths into other
    // folders.
    if (!platform::isPlainFileName(qq))
        return QString();
    // A link that leads out of the caches or data folder counts as no picture.
    const QString headFace = account.cachesFolder + QStringLiteral("HeadFace/") + qq;
    if (QFileInfo(headFace).isFile() && !platform::leadsOutside(headFace, account.cachesFolder))
        return headFace;
    const QString thumb = account.dataFolder + QStringLiteral("/QQHeadThumb/") + qq + QStringLiteral(".thumb");
    if (QFileInfo(thumb).isFile() && !platform::leadsOutside(thumb, account.dataFolder))
        return thumb;
    return QString();
}

QString copyHeadPicture(const AccountState& account, const QString& qq)
{
    const QString source = headPictureSource(account, qq);
    const QString temp = platform::GetTempDir();
    if (source.isEmpty() || temp.isEmpty())
        return QString();
    const QString copy = temp + qq + QStringLiteral(".png");
    // QFile::copy does not overwrite an existing file, so an earlier copy is removed first; if the
    // removal fails, the copy then fails too.
    QFile::remove(copy);
    if (!QFile::copy(source, copy))
        return QString();
    return copy;
}

}  // namespace store
