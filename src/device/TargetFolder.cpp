/*
 * Makes folders below a transfer folder from outside names, and builds an overwrite beside the
 * folder it replaces. TTargetFolder keeps the target twice, once as given and once with links
 * followed. makeInside walks down from the followed form with lstat, one component at a time, so a
 * link cannot lead the walk outside. setTarget has to come first: without a target, makeInside
 * just makes the path. TFolderReplacement picks the hidden building folder in its constructor, and
 * commit or abandon ends the run; transferFoldersNewestFirst leaves those hidden folders out of
 * the listing.
 */
#include "device/TargetFolder.h"

#include "platform/Paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <sys/stat.h>

namespace device {

bool splitPhonePath(const QString& path, QStringList* parts)
{
    // An empty or absolute path is refused before splitting, and the split keeps empty parts, so
    // "a//b" hands an empty component to the check.
    if (path.isEmpty() || path.startsWith(QLatin1Char('/')))
        return false;
    const QStringList split = path.split(QLatin1Char('/'));
    for (const QString& part : split)
        if (!platform::isPlainFileName(part))
            return false;
    *parts = split;
    return true;
}

void TTargetFolder::setTarget(const QString& target)
{
    FTarget = QDir::cleanPath(QFileInfo(target).absoluteFilePath());
    // Empty when the target does not exist, and makeInside then refuses every folder.
    FCanonical = QFileInfo(FTarget).canonicalFilePath();
    // The remembered folder belonged to the earlier target.
    FLastMade.clear();
}

bool TTargetFolder::makeInside(const QString& folder, QString* reason)
{
    const auto refuse = [reason](const char* text) {
        if (reason)
            *reason = QString::fromUtf8(text);
        return false;
    };
    const QString wanted = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    if (FTarget.isEmpty())
        return QDir().mkpath(wanted) || refuse("无法创建目录");
    // Many files written to one folder walk the path only once.
    if (!FLastMade.isEmpty() && wanted == FLastMade)
        return true;
    // The '/' keeps "/t/abc" from passing as inside "/t/ab".
    if (FCanonical.isEmpty() || (wanted != FTarget && !wanted.startsWith(FTarget + QLatin1Char('/'))))
        return refuse("目标不在传输目录内");
    const auto inside = [this](const QString& path) {
        return path == FCanonical || path.startsWith(FCanonical + QLatin1Char('/'));
    };
    // Walks down from the target with every component resolved: a link must lead to a
    // folder inside, anything else that is not a folder stops the walk.
    QString at = FCanonical;
    // For FTarget "/t" and wanted "/t/a/b" the rest "/a/b" gives a, b; wanted equal to FTarget
    // gives no parts, so the target itself is accepted.
    const QStringList parts = wanted.mid(FTarget.size()).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const QString& part : parts) {
        const QString next = at + QLatin1Char('/') + part;
        const QByteArray name = QFile::encodeName(next);
        struct stat st {};
        if (::lstat(name.constData(), &st) != 0) {
            // Only a missing entry is made; EEXIST means another process made it meanwhile. Either
            // way it is stat'ed again and checked like one that existed.
            if (errno != ENOENT || (::mkdir(name.constData(), 0777) != 0 && errno != EEXIST)
                || ::lstat(name.constData(), &st) != 0)
                return refuse("无法创建目录");
        }
        if (S_ISLNK(st.st_mode)) {
            const QFileInfo resolved(next);
            const QString real = resolved.canonicalFilePath();
            // A link counts only when it resolves to a folder within the canonical target; the
            // walk then goes on from where it leads.
            if (real.isEmpty() || !resolved.isDir() || !inside(real))
                return refuse("目标不在传输目录内");
            at = real;
        } else if (S_ISDIR(st.st_mode)) {
            at = next;
        } else {
            return refuse("目标不在传输目录内");
        }
    }
    // Remembered only after every component checked out.
    FLastMade = wanted;
    return true;
}

namespace {
// The leading dot keeps these folders hidden beside the transfer folders.
const QString kBuildingPrefix = QStringLiteral(".chatvane-new-");
const QString kAsidePrefix = QStringLiteral(".chatvane-old-");
}  // namespace

bool isReplacementFolder(const QString& name)
{
    return name.startsWith(kBuildingPrefix) || name.startsWith(kAsidePrefix);
}

QStringList transferFoldersNewestFirst(const QString& root)
{
    QStringList names;
    if (root.isEmpty())
        return names;
    // QDir::Time puts the most recently modified first; Hidden and System keep dot-named transfer
    // folders in the list.
    const QFileInfoList folders = QDir(root).entryInfoList(QDir::Dirs | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                                           QDir::Time);
    for (const QFileInfo& f : folders)
        if (!isReplacementFolder(f.fileName()))
            names << f.fileName();
    return names;
}

TFolderReplacement::TFolderReplacement(const QString& root, const QString& name)
    : FRoot(root),
      FName(name),
      FWanted(platform::joinPath(root, name)),
      FBuilding(FWanted)
{
    // FBuilding stays equal to FWanted for a new name, so replacing() is false and the run writes
    // in place.
    if (!QFileInfo::exists(FWanted))
        return;
    FBuilding = platform::joinPath(root, kBuildingPrefix + name);
    // What an interrupted run left is no part of this one.
    QDir(FBuilding).removeRecursively();
    // A leftover old copy would block the rename in commit.
    QDir(platform::joinPath(root, kAsidePrefix + name)).removeRecursively();
}

bool TFolderReplacement::commit(QString* error)
{
    // Built in place: there is nothing to move.
    if (!replacing())
        return true;
    QDir root(FRoot);
    const QString aside = kAsidePrefix + FName;
    // The old folder is moved aside before the built one takes its name; if this fails the old one
    // is untouched.
    if (!root.rename(FName, aside)) {
        *error = QStringLiteral("无法替换目录 ") + FWanted;
        abandon();
        return false;
    }
    if (!root.rename(kBuildingPrefix + FName, FName)) {
        *error = QStringLiteral("无法替换目录 ") + FWanted;
        // The old folder goes back under its name before the built one is discarded.
        root.rename(aside, FName);
        abandon();
        return false;
    }
    // The old copy is removed only once the new one holds the name.
    QDir(root.filePath(aside)).removeRecursively();
    return true;
}

void TFolderReplacement::abandon()
{
    if (replacing())
        QDir(FBuilding).removeRecursively();
}

}  // namespace device
